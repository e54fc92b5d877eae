// vantoli-cli: command-line companion of the program.
#include "cli/Diagnose.h"

#include <iostream>

int main(int argc, char** argv)
{
    return CliMain(std::vector<std::string>(argv + 1, argv + argc), SDiagnoseConfig{}, std::cout, std::cerr);
}

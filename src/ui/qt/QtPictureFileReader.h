#pragma once
// Pictures and animation frames from files through Qt's image readers
// (QImageReader); installed as the toolkit's picture file reader.
#include "ui/PictureFileReader.h"

TPictureFile QtReadPictureFile(const TPictureFileRequest& request);

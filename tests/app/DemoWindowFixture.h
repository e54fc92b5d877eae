#pragma once
// A main window of type Wnd on a private simulated bus (real hidraw off),
// with the shipped skin and a temporary home; simulated devices are added
// by kind and live as long as the test.
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "devicelink/HidBackend.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

template <typename Wnd>
class CDemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        m_previousHidraw = InstallHidrawBackend(nullptr);
        m_previousSim = InstallSimHidBackend(&m_bus);
    }
    void TearDown() override
    {
        m_wnd.reset();
        m_devices.clear();
        InstallSimHidBackend(m_previousSim);
        InstallHidrawBackend(m_previousHidraw);
        CResourceManager::Instance().Reset();
    }
    Wnd& Open()
    {
        m_wnd = std::make_unique<Wnd>(NoBusOptions());
        m_wnd->SetUseUdev(false);
        EXPECT_TRUE(m_wnd->CreateMainWindow());
        Pump();
        return *m_wnd;
    }
    CSimDevice& Add(ESimKind kind)
    {
        m_devices.push_back(std::make_unique<CSimDevice>(m_bus, kind));
        return *m_devices.back();
    }

    CTempHome m_home;
    CQtPlatform m_platform;
    CSimHidBus m_bus;
    IHidBackend* m_previousHidraw = nullptr;
    IHidBackend* m_previousSim = nullptr;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
    std::unique_ptr<Wnd> m_wnd;
};

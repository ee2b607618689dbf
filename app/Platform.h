// Everything the run reaches outside itself, handed to the application object at start.
#pragma once

#include "console/ConsoleRunner.h"
#include "env/FileSecurity.h"
#include "env/HostEnvironment.h"
#include "env/InstallerApi.h"
#include "env/RegistryApi.h"
#include "ui/UserInterface.h"

namespace libranto {

struct Platform {
    RegistryApi& registry;
    InstallerApi& installer;
    HostEnvironment& host;
    UserInterface& ui;
    ConsoleRunner& console;
    FileSecurityApi& security;
};

}  // namespace libranto

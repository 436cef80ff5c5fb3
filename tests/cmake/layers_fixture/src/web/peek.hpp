#pragma once

#include "shell/platform/app_core.hpp"
#include "shell/uri_scheme.hpp"
#include "web/bad.hpp"

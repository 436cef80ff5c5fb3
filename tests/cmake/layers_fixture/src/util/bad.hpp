#pragma once

#include "shell/application.hpp"

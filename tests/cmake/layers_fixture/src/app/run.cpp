#include "app/run.hpp"

#include "shell/application.hpp"
#include "util/error.hpp"
#include "web/peek.hpp"

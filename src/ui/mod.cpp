#include "ui/mod.hpp"

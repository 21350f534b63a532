#include "config/stat_entry.hpp"

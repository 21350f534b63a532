#include <cstdlib>

namespace {

// Colour sequences are decided once per process from NO_COLOR; the expected
// bytes of these tests are the coloured ones unless a test sets it itself.
const bool k_no_color_cleared = [] {
    ::unsetenv("NO_COLOR");
    return true;
}();

}  // namespace

#include "util/spinner.hpp"

namespace dunefold::util {

namespace {
// Placeholder until the spinner lands: draws nothing.
class SilentSpinner final : public Spinner {
public:
    void set_message(std::string) override {}
    void finish_and_clear() override {}
};
}  // namespace

std::unique_ptr<Spinner> new_spinner(std::string, std::string_view) { return std::make_unique<SilentSpinner>(); }

}  // namespace dunefold::util

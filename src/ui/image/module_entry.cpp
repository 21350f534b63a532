/*
 * Exports the image decoder and renderer to a loader through one C-linkage function that returns a
 * static table tagged with the module version.
 */
#include "ui/image/decode.hpp"
#include "ui/image/render.hpp"
#include "ui/image_module_api.hpp"

namespace {

const dunefold::ui::ImageModuleApi k_api{
    dunefold::ui::k_image_module_version,
    &dunefold::ui::image::decode_image,
    &dunefold::ui::image::render_image,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const dunefold::ui::ImageModuleApi* dunefold_image_module() {
    return &k_api;
}

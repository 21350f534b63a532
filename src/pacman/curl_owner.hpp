#pragma once

#include <curl/curl.h>

#include <memory>

namespace dunefold::pacman {

/// Initialises libcurl once for the process (thread-safe on first use); later
/// calls return at once. False when the initialisation failed.
bool ensure_curl_global_init();

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
/// Owns one easy handle and whatever connection it holds.
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

}  // namespace dunefold::pacman

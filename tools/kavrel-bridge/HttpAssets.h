#pragma once

#include <map>
#include <string>

namespace kavrel::bridge {

struct HttpAsset {
    std::string contentType;
    std::string body;
};

// The page's files, read once at start-up: the path the browser asks for
// ("/", "/app.js", ...) and what it gets.
using HttpAssets = std::map<std::string, HttpAsset>;

// Reads every file of the page from `folder`; false with why in `error`.
bool loadHttpAssets(const std::string& folder, HttpAssets* assets, std::string* error);

// Where the installed page is (PREFIX/share/kavrel-bridge/web beside
// PREFIX/bin), else the source tree's for a program run from its build.
std::string defaultAssetFolder();

} // namespace kavrel::bridge

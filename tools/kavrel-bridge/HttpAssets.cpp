/*
 * Reads the web page's four files into memory and finds the folder they come from. loadHttpAssets
 * maps each request path in kPageFiles to its content type and file bytes. It fills a local map
 * and moves it into *assets only when every file was read, so a missing file leaves the caller's
 * assets unchanged.
 */
#include "tools/kavrel-bridge/HttpAssets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavrel::bridge {

namespace {

struct PageFile {
    const char* path;
    const char* file;
    const char* contentType;
};

constexpr PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/icon.svg", "icon.svg", "image/svg+xml"},
};

} // namespace

bool loadHttpAssets(const std::string& folder, HttpAssets* assets, std::string* error) {
    HttpAssets read;
    for (const PageFile& page : kPageFiles) {
        const std::string path = folder + "/" + page.file;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *error = "cannot read the page's file " + path;
            return false;
        }
        std::ostringstream body;
        body << in.rdbuf();
        read[page.path] = HttpAsset{page.contentType, body.str()};
    }
    *assets = std::move(read);
    return true;
}

std::string defaultAssetFolder() {
    std::error_code ignored;
    // For /usr/local/bin/kavrel-bridge this looks in /usr/local/share/kavrel-bridge/web. If
    // /proc/self/exe cannot be read or index.html is not there, it uses the build-time
    // KAVREL_WEB_SOURCE_DIR or else the fixed /usr/share path.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (!program.empty()) {
        const auto installed =
            program.parent_path().parent_path() / "share" / "kavrel-bridge" / "web";
        if (std::filesystem::exists(installed / "index.html", ignored)) {
            return installed.string();
        }
    }
#ifdef KAVREL_WEB_SOURCE_DIR
    return KAVREL_WEB_SOURCE_DIR;
#else
    return "/usr/share/kavrel-bridge/web";
#endif
}

} // namespace kavrel::bridge

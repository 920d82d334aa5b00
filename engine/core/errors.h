// Errors in data the game reads: scene and template files, assets, settings.
#pragma once

#include <stdexcept>
#include <string>

namespace wt {

// "file: at json/path: reason"
class DataError : public std::runtime_error {
public:
    DataError(std::string file, std::string path, std::string reason)
        : std::runtime_error(Format(file, path, reason)),
          file_(std::move(file)), path_(std::move(path)), reason_(std::move(reason)) {}
    const std::string& file() const { return file_; }
    const std::string& jsonPath() const { return path_; }
    const std::string& reason() const { return reason_; }

    static std::string Format(const std::string& f, const std::string& p, const std::string& r) {
        std::string s = f.empty() ? std::string("<data>") : f;
        if (!p.empty()) s += ": at " + p;
        return s + ": " + r;
    }

private:
    std::string file_, path_, reason_;
};

}  // namespace wt

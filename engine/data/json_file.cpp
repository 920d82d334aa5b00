/*
 * Turns a file on disk into a checked JSON document. ReadDataFile delivers the raw bytes,
 * ParseJson feeds them through a SAX handler that forwards each event to the library's DOM
 * builder, and the handler keeps a stack of open containers so that it can refuse repeated keys
 * and deep nesting and say where they are. Failures found by the handler carry a JSON path, while
 * failures found by the library's parser carry a byte position that is turned into a line and
 * column.
 */
#include "engine/data/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/errors.h"

namespace wt::data {

using json = nlohmann::json;

std::string ReadDataFile(const std::string& path, size_t maxBytes) {
    // Non-blocking open: a FIFO at the path must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw DataError(path, "", std::string("cannot open file: ") + std::strerror(errno));
    // Closes the descriptor on each way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw DataError(path, "", std::string("cannot read file: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw DataError(path, "", "is a directory, not a file");
    if (!S_ISREG(st.st_mode)) throw DataError(path, "", "not a regular file");
    // The check comes before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        throw DataError(path, "", "file too large (" + std::to_string(st.st_size) + " bytes; at most " +
                                      std::to_string(maxBytes) + ")");
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // The loop ends only when read returns 0, not when the expected size is reached. For a 10-byte
    // file the first read fills the buffer, the buffer then grows to 4106 bytes, the next read
    // returns 0 and the final resize cuts it back to 10.
    for (;;) {
        if (got == out.size()) {
            // The file may have grown since fstat; read on, still within the cap.
            if (out.size() > maxBytes) throw DataError(path, "", "file too large");
            out.resize(out.size() + 4096);
        }
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw DataError(path, "", std::string("cannot read file: ") + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    if (got > maxBytes) throw DataError(path, "", "file too large");
    return out;
}

namespace {

// Builds the document through the library's own DOM builder while watching keys and depth.
class CheckedSax {
public:
    using string_t = json::string_t;

    bool null() { return Scalar() && dom_.null(); }
    bool boolean(bool v) { return Scalar() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return Scalar() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return Scalar() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const string_t& s) { return Scalar() && dom_.number_float(v, s); }
    bool string(string_t& v) { return Scalar() && dom_.string(v); }
    bool binary(json::binary_t& v) { return Scalar() && dom_.binary(v); }

    bool start_object(std::size_t n) {
        if (!Open(false)) return false;
        return dom_.start_object(n);
    }
    // Keys are compared within the innermost object only, so the same key may appear again in a
    // nested or sibling object.
    bool key(string_t& k) {
        Frame& f = frames_.back();
        if (!f.keys.insert(k).second) return Fail("duplicate key \"" + k + "\"", k);
        f.key = k;
        return dom_.key(k);
    }
    bool end_object() {
        frames_.pop_back();
        Ended();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        if (!Open(true)) return false;
        return dom_.start_array(n);
    }
    bool end_array() {
        frames_.pop_back();
        Ended();
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t pos, const std::string&, const Exception& ex) {
        // Only the first error is kept. The library reports an out-of-range number through this
        // same call, and its message text is the only thing that tells it apart from a syntax
        // error.
        if (error_.empty()) {
            bytePos_ = pos;
            error_ = ex.what();
            overflow_ = std::string_view(ex.what()).find("number overflow") != std::string_view::npos;
        }
        return false;
    }

    json result;
    std::string error_, errorPath_;
    size_t bytePos_ = 0;
    bool overflow_ = false;
    bool syntax() const { return errorPath_.empty() && !error_.empty(); }

private:
    struct Frame {
        bool array;
        size_t index = 0;
        std::string key;
        std::set<std::string> keys;
    };

    bool Scalar() {
        Ended();
        return true;
    }
    // The enclosing array's index is not advanced here but when the container ends, so an error
    // inside it still names the right element. With 256 containers open, the 257th is refused.
    bool Open(bool array) {
        if (static_cast<int>(frames_.size()) >= kMaxJsonDepth)
            return Fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", {});
        frames_.push_back({array, 0, {}, {}});
        return true;
    }
    // A value inside an array is done: the next one has the next index.
    void Ended() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    // Joins the open containers into a path. For {"a":[{"b":1,"b":2}]} the frames give "a", then
    // "[0]", then ".b" from lastKey, so the result is "a[0].b".
    bool Fail(const std::string& why, const std::string& lastKey) {
        std::string p;
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            bool last = i + 1 == frames_.size();
            if (f.array) {
                p += "[" + std::to_string(f.index) + "]";
            } else {
                const std::string& k = last && !lastKey.empty() ? lastKey : f.key;
                if (last && lastKey.empty() && f.key.empty()) break;
                if (!p.empty()) p += ".";
                p += k;
            }
            if (p.size() > 400) {
                p += "...";
                break;
            }
        }
        errorPath_ = p.empty() ? "(top level)" : p;
        error_ = why;
        return false;
    }

    std::vector<Frame> frames_;
    // Holds a reference to result, so result must be declared before it and this object must stay
    // where it is.
    nlohmann::detail::json_sax_dom_parser<json> dom_{result, false};
};

std::string LineColumn(std::string_view text, size_t byte) {
    size_t off = std::min(byte, text.size());
    int line = 1, col = 1;
    for (size_t i = 0; i + 1 < off; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

json ParseJson(std::string_view text, const std::string& file) {
    CheckedSax sax;
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const json::exception& e) {
        throw DataError(file, "", std::string("invalid JSON: ") + e.what());
    }
    if (ok) return std::move(sax.result);
    // A path is set only by the handler's own checks, so it is tested before the two cases that
    // rely on a byte position.
    if (!sax.errorPath_.empty()) throw DataError(file, sax.errorPath_, sax.error_);
    if (sax.overflow_) throw DataError(file, LineColumn(text, sax.bytePos_), "number too large");
    throw DataError(file, LineColumn(text, sax.bytePos_), "invalid JSON");
}

json ReadJsonFile(const std::string& path) { return ParseJson(ReadDataFile(path), path); }

std::string Excerpt(const json& v, size_t maxChars) {
    // The replace handler substitutes invalid UTF-8; the default one would throw while an error
    // message is being put together.
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (s.size() > maxChars) s = s.substr(0, maxChars) + "...";
    return s;
}

}  // namespace wt::data

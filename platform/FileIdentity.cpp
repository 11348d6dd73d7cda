#include "platform/FileIdentity.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// What names one file: the device and inode of a file that is there, else
// the absolute path with the links of its existing part resolved and "." and
// ".." removed. Two paths name one file when their keys are equal: a path
// that resolves to a file that is there is that file, so a file that is
// there and one that is not never share a key. Taken once per path, so that
// an output is checked against many inputs with one stat per input.
struct FiKey {
    bool valid = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path path;

    bool operator==(const FiKey& o) const
    {
        if (!valid || !o.valid || exists != o.exists)
            return false;
        return exists ? device == o.device && inode == o.inode : path == o.path;
    }
};

FiKey FiKeyOf(const std::string& p)
{
    namespace fs = std::filesystem;
    FiKey key;
    if (p.empty())
        return key;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        key.valid = key.exists = true;
        key.device = st.st_dev;
        key.inode = st.st_ino;
        return key;
    }
    std::error_code ec;
    key.path = fs::weakly_canonical(fs::absolute(p, ec), ec);
    key.valid = !key.path.empty();
    return key;
}

}  // namespace

std::string HeldFilePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    return FiKeyOf(a) == FiKeyOf(b);
}

const InputFile* InputNamedByOutput(const std::string& output, const std::vector<InputFile>& inputs)
{
    const FiKey out = FiKeyOf(output);
    if (!out.valid)
        return nullptr;
    for (const InputFile& in : inputs)
        if (!in.path.empty() && FiKeyOf(in.path) == out)
            return &in;
    return nullptr;
}

namespace {

std::string FiRefusal(const std::string& output, const InputFile& in, const std::string& operation)
{
    return "ERROR: The output file " + output + " is the " + in.what + " " + in.path + " that " + operation +
           " reads; writing the output would replace it. Nothing was written; name another output file.";
}

}  // namespace

std::string OutputOverInputMessage(const std::string& output, const std::vector<InputFile>& inputs,
                                   const std::string& operation)
{
    const InputFile* in = InputNamedByOutput(output, inputs);
    return in ? FiRefusal(output, *in, operation) : std::string();
}

std::string OutputsOverInputMessage(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs,
                                    const std::string& operation)
{
    std::vector<FiKey> keys;
    keys.reserve(inputs.size());
    for (const InputFile& in : inputs)
        keys.push_back(FiKeyOf(in.path));
    for (const std::string& output : outputs) {
        const FiKey out = FiKeyOf(output);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (keys[i] == out)
                return FiRefusal(output, inputs[i], operation);
    }
    return std::string();
}

#include "platform/FileIdentity.h"

#include <filesystem>
#include <system_error>

bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec)
            return same;
    }
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ca.empty() && ca == cb;
}

const InputFile* InputNamedByOutput(const std::string& output, const std::vector<InputFile>& inputs)
{
    for (const InputFile& in : inputs)
        if (!in.path.empty() && SameFile(output, in.path))
            return &in;
    return nullptr;
}

std::string OutputOverInputMessage(const std::string& output, const std::vector<InputFile>& inputs,
                                   const std::string& operation)
{
    const InputFile* in = InputNamedByOutput(output, inputs);
    if (!in)
        return std::string();
    return "ERROR: The output file " + output + " is the " + in->what + " " + in->path + " that " + operation +
           " reads; writing the output would replace it. Nothing was written; name another output file.";
}

#pragma once
// Whether two paths name one file, and whether an output a caller named is
// one of the files the writing operation reads (Qt-free).

#include <string>
#include <vector>

// True when both paths name the same file: when both exist, the same file
// on disk (a symbolic or hard link and any other spelling included); else
// the same absolute path once links in its existing part are resolved and
// "." and ".." removed. False when either path is empty.
bool SameFile(const std::string& a, const std::string& b);

// The name a loader keeps of a file it read into memory: absolute, so that
// it names the same file after the current folder changed ("" stays "").
std::string HeldFilePath(const std::string& path);

// A file an operation reads, and what it is to that operation ("functional
// project", "slice file", "VTC file", ...).
struct InputFile {
    std::string what;
    std::string path;
};

// The first input that the output names (SameFile), or nullptr. Inputs with
// an empty path are passed over.
const InputFile* InputNamedByOutput(const std::string& output, const std::vector<InputFile>& inputs);

// The one check of every writer that takes its output's name from a caller:
// "" when the output names none of the files the operation reads; else the
// refusal, for example "ERROR: The output file /d/run.fmr is the functional
// project /d/run.fmr that the VTC creation reads; writing the output would
// replace it. Nothing was written; name another output file." (operation: "the
// VTC creation").
std::string OutputOverInputMessage(const std::string& output, const std::vector<InputFile>& inputs,
                                   const std::string& operation);

// The same check of an operation that writes several outputs (a new project
// and its slice files): the refusal for the first output that names an input,
// "" when none does. Each path is looked at once, however many outputs and
// inputs there are.
std::string OutputsOverInputMessage(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs,
                                    const std::string& operation);

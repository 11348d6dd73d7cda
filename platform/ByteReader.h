#pragma once
// Checked reading of binary files and building of their bytes.
//
// ByteReader walks a block of bytes that is already in memory (a whole file
// read by ReadWholeFile, or a part of one). Every read says whether the bytes
// were there: a read past the end returns false, leaves the output untouched
// and marks the reader failed, and every later read fails too, so a parser can
// read a whole header and test Failed() once. Numbers are little-endian unless
// the reader is switched to big-endian.
//
// ByteWriter appends numbers in the same byte order to a string, which
// WriteFileReplacing (app/core/ReplacingFile.h) then writes in one go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ByteReader {
public:
    ByteReader(const void* data, std::size_t size, bool bigEndian = false);
    explicit ByteReader(std::string_view bytes, bool bigEndian = false);

    std::size_t Size() const { return m_size; }
    std::size_t Pos() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }
    // True when count more bytes are there (does not fail the reader).
    bool Has(std::uint64_t count) const { return !m_failed && count <= Remaining(); }
    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_pos == m_size; }

    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
    bool BigEndian() const { return m_bigEndian; }

    // Moves to an absolute position (at most Size()); false and failed beyond.
    bool Seek(std::uint64_t pos);
    bool Skip(std::uint64_t count);

    bool U8(std::uint8_t& value);
    bool U16(std::uint16_t& value);
    bool I16(std::int16_t& value);
    bool U32(std::uint32_t& value);
    bool I32(std::int32_t& value);
    bool F32(float& value);
    bool F64(double& value);
    // count raw bytes (no byte swapping).
    bool Bytes(void* out, std::uint64_t count);
    // count bytes as a string; with bStopAtZero the text ends at the first zero byte
    // (all count bytes are consumed either way).
    bool Text(std::string& out, std::uint64_t count, bool bStopAtZero = false);
    // A pointer to the next count bytes, which are then skipped; null (and failed) when
    // they are not all there.
    const unsigned char* Take(std::uint64_t count);

    // Values at an absolute position, without moving (false when out of range;
    // the reader is not failed by these).
    bool PeekU16(std::uint64_t at, std::uint16_t& value) const;
    bool PeekU32(std::uint64_t at, std::uint32_t& value) const;

private:
    std::uint64_t Load(const unsigned char* p, int bytes) const;

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_bigEndian;
    bool m_failed = false;
};

class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    void U8(std::uint8_t value);
    void U16(std::uint16_t value);
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void F64(double value);
    void Bytes(const void* data, std::size_t count);
    // The text and, with bZero, a terminating zero byte.
    void Text(std::string_view text, bool bZero = false);
    // Zero bytes up to the total size (nothing when already that long).
    void PadTo(std::size_t size);

    std::string& Data() { return m_bytes; }
    const std::string& Data() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    void Store(std::uint64_t value, int bytes);

    std::string m_bytes;
    bool m_bigEndian;
};

// What a path names for a reader. Found without waiting: the type is looked
// at before anything is opened (a named pipe opened for reading waits for a
// writer), and a regular file is then opened without waiting, to see that it
// can be read, and closed again.
struct ReadableFileState {
    enum Kind { Missing, Regular, Refused };
    Kind kind = Missing;
    std::uint64_t size = 0;  // of a regular file
    std::string reason;      // of a refused one: "is a named pipe (FIFO), not a regular file", ...
};
ReadableFileState InspectReadableFile(const std::string& path);

// Reads a whole file of at most maxSize bytes. False, with a reason in error,
// when it is no regular file (a folder, a named pipe or a device is refused
// without being opened), cannot be opened, cannot be read or is larger than
// maxSize.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxSize, std::string& error);

// The length of a file in bytes, or -1 when it cannot be had.
std::int64_t FileLength(const std::string& path);

// Reads exactly count bytes at offset of an open file descriptor, in steps of
// at most 1 GiB, going on after interrupted calls. False on an error or when
// the file ends first (it became shorter since it was measured).
bool ReadFullyAt(int fd, void* out, std::uint64_t count, std::uint64_t offset);

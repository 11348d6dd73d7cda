#pragma once
// Writing DICOM files for the benchmarks: elements in explicit VR little
// endian, and a whole Part-10 file (preamble, "DICM", the meta group with its
// length, then the data set).

#include <cstdint>
#include <string>

namespace bench {

class DicomWriter {
public:
    void U16(std::uint16_t v)
    {
        m_b += static_cast<char>(v & 0xFF);
        m_b += static_cast<char>(v >> 8);
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // One element; an odd value is padded (UI with a zero byte, others with a
    // blank), and the VRs with a 32-bit length get their reserved bytes.
    void Element(std::uint16_t g, std::uint16_t e, const char* vr, const std::string& value)
    {
        std::string v = value;
        if (v.size() % 2)
            v += (std::string(vr) == "UI" ? '\0' : ' ');
        U16(g);
        U16(e);
        m_b += vr;
        const std::string r(vr);
        if (r == "OB" || r == "OW" || r == "SQ" || r == "UN" || r == "UT") {
            U16(0);
            U32(static_cast<std::uint32_t>(v.size()));
        } else {
            U16(static_cast<std::uint16_t>(v.size()));
        }
        m_b += v;
    }
    void US(std::uint16_t g, std::uint16_t e, std::uint16_t v)
    {
        std::string b;
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>(v >> 8);
        Element(g, e, "US", b);
    }
    std::string& Bytes() { return m_b; }

private:
    std::string m_b;
};

// The file of a meta group (without its length element) and a data set.
inline std::string DicomFileBytes(DicomWriter& meta, DicomWriter& dataSet)
{
    DicomWriter group;
    std::string length(4, '\0');
    const auto n = static_cast<std::uint32_t>(meta.Bytes().size());
    for (int i = 0; i < 4; ++i)
        length[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    group.Element(0x0002, 0x0000, "UL", length);
    return std::string(128, '\0') + "DICM" + group.Bytes() + meta.Bytes() + dataSet.Bytes();
}

}  // namespace bench

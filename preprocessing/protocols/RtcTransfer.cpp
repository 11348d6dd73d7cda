#include "preprocessing/protocols/RtcTransfer.h"

#include <algorithm>
#include <utility>

namespace gy {

namespace {

bool RtcCountFits(const RtcFile& file, const IRtcDialogHost& host, RtcLoadResult& result)
{
    if (file.nTimePoints == host.RtcTimePoints() && !file.curves.empty())
        return true;
    result.message = kRtcCountMismatch;
    return false;
}

} // namespace

RtcLoadResult LoadRtcIntoReference(const RtcFile& file, IRtcReferenceHost& host)
{
    RtcLoadResult result;
    if (!RtcCountFits(file, host, result))
        return result;
    host.RtcReference() = ReferenceOfRtcCurve(file);
    result.loaded = true;
    // A design matrix lends its first predictor and leaves the name.
    result.setReferenceName = !(file.version == 2 && file.type == RtcType::DesignMatrix);
    host.OnRedraw();
    return result;
}

RtcLoadResult LoadRtcIntoDesign(const RtcFile& file, IRtcDesignHost& host)
{
    RtcLoadResult result;
    if (!RtcCountFits(file, host, result))
        return result;
    RtcPredictors design;
    const std::size_t n = static_cast<std::size_t>(file.nTimePoints);
    if (file.version == 1) {
        design.rows = file.curves;
        for (std::size_t k = 0; k < file.curves.size(); ++k)
            design.names.push_back("P " + std::to_string(k + 1));
        result.setReferenceName = true;
    } else if (file.type == RtcType::DesignMatrix) {
        design.rows = file.curves;
        design.names = file.names;
    } else {
        const std::size_t rows = static_cast<std::size_t>(file.nCount);
        design.rows.assign(rows, std::vector<float>(n, 0.0f));
        design.names.assign(rows, std::string());
    }
    host.SetRtcDesign(std::move(design));
    result.loaded = true;
    host.OnRedraw();
    return result;
}

bool RtcFileOfReference(IRtcReferenceHost& host, RtcFile& file, std::string& message)
{
    RtcFile f;
    f.version = 2;
    f.type = RtcType::CorrelationReference;
    f.nCount = 1;
    f.nTimePoints = host.RtcTimePoints();
    f.names = {"<noname>"};
    std::vector<float> values;
    if (!RtcCurveOfReference(host.RtcReference(), f.nTimePoints, values, message))
        return false;
    f.curves = {std::move(values)};
    file = std::move(f);
    return true;
}

RtcFile RtcFileOfDesign(const IRtcDesignHost& host)
{
    RtcPredictors design = host.RtcDesign();
    RtcFile f;
    f.version = 2;
    f.type = RtcType::DesignMatrix;
    f.nTimePoints = host.RtcTimePoints();
    f.nCount = static_cast<int>(design.rows.size());
    design.names.resize(design.rows.size());
    for (std::vector<float>& row : design.rows)
        row.resize(static_cast<std::size_t>(std::max(0, f.nTimePoints)), 0.0f);
    f.names = std::move(design.names);
    f.curves = std::move(design.rows);
    return f;
}

} // namespace gy

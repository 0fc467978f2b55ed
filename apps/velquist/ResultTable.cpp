// Building the result table's rows.
#include "ResultTable.h"

#include "Texts.h"

namespace velquist {

namespace {

// Turns a finished check into the rows of the result table. BuildResultRows starts each row with
// Row and, except for the processor, completes it with Requirements from the flags in the
// evaluation, so Evaluate has to have filled the state first. Sizes and shader models are worded
// by the engine, row names and fixed texts by Pick in the chosen language. The general rows come
// first, followed by three rows per adapter, or one row when there is none.
int Icon(bool met, bool soft) { return met ? kImageAccepted : soft ? kImageWarning : kImageRejected; }

TNodeData Row(const QString& name, const QString& value) {
    TNodeData row;
    row.col[0].text = name;
    row.col[1].text = value;
    return row;
}

// Fills columns 2 and 3 of a compared row.
void Requirements(TNodeData& row, bool minMet, const QString& minText, bool recMet, const QString& recText,
                  int minImage, int recImage) {
    if (!minMet)
        row.col[2].text = minText;
    if (!recMet)
        row.col[3].text = recText;
    // Images are set whether or not the text was, so a cell can carry an icon with no text beside
    // it.
    row.col[2].image = minImage;
    row.col[3].image = recImage;
}

// The marker has to be caught first, or the engine would word it as a size of almost 4 GiB.
QString VideoMemoryText(uint32_t bytes, IEngine& engine, int language) {
    if (bytes == kVideoMemoryUnknown)
        return Pick(texts::kNotAvailable, language);
    return engine.SizeToStr3(bytes);
}

QString FirstAdapterName(const TSystemSettings& level) {
    return level.adapters.empty() ? QString() : QString::fromStdString(level.adapters[0].name);
}

} // namespace

QString DirectXText(const TAcceptedSpecs& v, int language) {
    if (v.major == 0 && v.minor == 0)
        return Pick(texts::kDirectXLower, language);
    QString text = QString::number(v.major) + "." + QString::number(v.minor);
    // Letter 0 means none; appending it would put a null character into the text.
    if (v.letter != 0)
        text += QChar::fromLatin1(v.letter);
    return text;
}

std::vector<TNodeData> BuildResultRows(const TCheckState& s, IEngine& engine, int language) {
    const TSystemSettings& m = s.measured;
    const TSystemSettings& n = s.minimum;
    const TSystemSettings& r = s.recommended;
    const TLevelResults& minRes = s.evaluation.minimum;
    const TLevelResults& recRes = s.evaluation.recommended;
    std::vector<TNodeData> rows;

    TNodeData cpu = Row(Pick(texts::kRowProcessor, language), QString::fromStdString(m.processor));
    // The processor is not evaluated, so both requirement texts are shown unconditionally and the
    // images stay at kImageNone.
    cpu.col[2].text = QString::fromStdString(n.processor);
    cpu.col[3].text = QString::fromStdString(r.processor);
    rows.push_back(cpu);

    // Only the memory row is soft: too little of it slows the products down but does not stop them.
    TNodeData memory = Row(Pick(texts::kRowMemory, language), engine.SizeToStr3(m.memory));
    // When both levels ask for the same amount, the recommended text is dropped because it would
    // repeat column 2. If both were 1 GiB and the computer had 512 MiB, column 3 would show only
    // the warning icon. The disk row follows the same rule.
    Requirements(memory, minRes.memory, engine.SizeToStr3(n.memory), recRes.memory || r.memory == n.memory,
                 engine.SizeToStr3(r.memory), Icon(minRes.memory, true), Icon(recRes.memory, true));
    rows.push_back(memory);

    TNodeData disk = Row(Pick(texts::kRowDisk, language), engine.SizeToStr3(m.diskSpace));
    Requirements(disk, minRes.diskSpace, engine.SizeToStr3(n.diskSpace),
                 recRes.diskSpace || r.diskSpace == n.diskSpace, engine.SizeToStr3(r.diskSpace),
                 Icon(minRes.diskSpace, false), Icon(recRes.diskSpace, false));
    rows.push_back(disk);

    TNodeData os = Row(Pick(texts::kRowOS, language), QString::fromStdString(m.os.name));
    Requirements(os, minRes.os, QString::fromStdString(n.os.name), recRes.os, QString::fromStdString(r.os.name),
                 Icon(minRes.os, false), Icon(recRes.os, false));
    rows.push_back(os);

    TNodeData dx = Row(Pick(texts::kRowDirectX, language), DirectXText(m.directX, language));
    Requirements(dx, minRes.directX, DirectXText(n.directX, language), recRes.directX,
                 DirectXText(r.directX, language), Icon(minRes.directX, false), Icon(recRes.directX, false));
    rows.push_back(dx);

    const QString adapterName = Pick(texts::kRowAdapter, language);
    if (m.adapters.empty()) {
        TNodeData none = Row(adapterName, Pick(texts::kNoAdapter, language));
        // Having no adapter counts as failing both levels, so both required names appear with the
        // rejected image. The early return leaves out the memory and shader rows, which would have
        // no measured value.
        Requirements(none, false, FirstAdapterName(n), false, FirstAdapterName(r), kImageRejected, kImageRejected);
        rows.push_back(none);
        return rows;
    }

    // Stands in for a level without an adapter, giving an empty name and zero figures. It is
    // declared outside the loop because nA and rA may refer to it throughout.
    const TGraphicsAdapter noLevel;
    const TGraphicsAdapter& nA = n.adapters.empty() ? noLevel : n.adapters[0];
    const TGraphicsAdapter& rA = r.adapters.empty() ? noLevel : r.adapters[0];
    for (size_t i = 0; i < m.adapters.size(); ++i) {
        const TGraphicsAdapter& a = m.adapters[i];
        // The bounds check treats an adapter with no evaluation entry as not meeting the level,
        // instead of reading past the end.
        const bool minMet = i < minRes.adapters.size() && minRes.adapters[i];
        const bool recMet = i < recRes.adapters.size() && recRes.adapters[i];

        TNodeData card = Row(adapterName, QString::fromStdString(a.name));
        Requirements(card, minMet, QString::fromStdString(nA.name), recMet, QString::fromStdString(rA.name),
                     Icon(minMet, false), Icon(recMet, false));
        rows.push_back(card);

        // The evaluation holds one flag per card, not one per property. On a miss, both detail
        // rows therefore show their requirement, even if only one fell short, and carry no image;
        // the rejected icon appears on the card's name row alone.
        const int minImage = minMet ? kImageAccepted : kImageNone;
        const int recImage = recMet ? kImageAccepted : kImageNone;
        TNodeData vram = Row(Pick(texts::kRowAdapterMemory, language), VideoMemoryText(a.videoMemory, engine, language));
        Requirements(vram, minMet, VideoMemoryText(nA.videoMemory, engine, language), recMet,
                     VideoMemoryText(rA.videoMemory, engine, language), minImage, recImage);
        rows.push_back(vram);

        TNodeData shader = Row(Pick(texts::kRowShaderModel, language),
                               engine.ShaderModelToStr(static_cast<int32_t>(a.shaderModel)));
        Requirements(shader, minMet, engine.ShaderModelToStr(static_cast<int32_t>(nA.shaderModel)), recMet,
                     engine.ShaderModelToStr(static_cast<int32_t>(rA.shaderModel)), minImage, recImage);
        rows.push_back(shader);
    }
    return rows;
}

} // namespace velquist

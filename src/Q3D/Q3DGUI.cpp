// The GUI batch and the line renderer's mesh.
#include "Q3D/Q3DGUI.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"

#include <cmath>
#include <cstring>

// --- GUI batch ---

CQ3DGUI::CQ3DGUI(CQ3DDevice* device) : device(device) {
    CQ3DBufferManager* buffers = device->bufferManager;
    try {
        vertexBuffer = buffers->CreateVertexBuffer(kQ3DGUIVertices, sizeof(SGUIVertex), true);
        // The indices are the same for every batch, so they are written once here. The highest
        // vertex number is 4 * 4095 + 3 = 16383, which fits 16 bits.
        indexBuffer = buffers->CreateIndexBuffer(6 * kQ3DGUIQuads, D3DFMT_INDEX16, false);
        auto* indices = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
        for (int32_t q = 0; q < kQ3DGUIQuads; ++q) {
            const auto v = uint16_t(4 * q);
            // Two triangles with the same winding share the diagonal from left top to right
            // bottom. Quad 1 gives 4, 5, 6 and 7, 6, 5.
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3), uint16_t(v + 2),
                                      uint16_t(v + 1)};
            std::memcpy(indices + 6 * q, quad, sizeof quad);
        }
        indexBuffer->buffer->Unlock();
        effect = new CFXGUI(device);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the buffers go back here.
        // The effect is made last and needs no cleanup.
        buffers->ReleaseBuffer(indexBuffer);
        buffers->ReleaseBuffer(vertexBuffer);
        throw;
    }
}

CQ3DGUI::~CQ3DGUI() {
    // A batch destroyed while open still holds the lock, which must end before the buffer is
    // released.
    if (writePosition)
        Unlock();
    delete effect;
    device->bufferManager->ReleaseBuffer(indexBuffer);
    device->bufferManager->ReleaseBuffer(vertexBuffer);
}

// A lost device has no dynamic buffer: quads added then are dropped.
void CQ3DGUI::Lock() {
    writePosition = nullptr;
    // DISCARD hands out fresh memory, so the driver need not wait for a draw still reading the
    // last batch. The old contents are lost, which is why each batch starts again at vertex 0.
    if (vertexBuffer->buffer)
        writePosition = static_cast<SGUIVertex*>(vertexBuffer->buffer->Lock(0, 0, D3DLOCK_DISCARD));
}

void CQ3DGUI::Unlock() {
    // The buffer may have gone with a lost device since Lock; then only the pointer is cleared.
    if (writePosition && vertexBuffer->buffer)
        vertexBuffer->buffer->Unlock();
    writePosition = nullptr;
}

void CQ3DGUI::Begin(CQ3DTexture* texture) {
    open = true;
    controlTexture = texture;
    effect->SetControlTexture(texture);
    Q3DEffectSetTexture(textAtlas, effect->textTexture, effect->entry);
    device->SetIndices(indexBuffer);
    device->SetStreamSource(vertexBuffer, 0);
    Lock();
    triangleCount = 0;
}

void CQ3DGUI::AddQuad(const SGUIVertex vertices[4]) {
    // Quad 4097 arrives at 8192 triangles, so the full batch is drawn first; the flush also resets
    // the count and moves writePosition back to the start.
    if (triangleCount + 2 > kQ3DGUITriangles)
        Flush();
    if (!writePosition)
        return;
    for (int32_t k = 0; k < 4; ++k) {
        // Filled in a local copy, so the caller's vertices stay unchanged and the locked memory is
        // only written. The batch values and fade are taken now; changing them later affects only
        // quads added afterwards.
        SGUIVertex v = vertices[k];
        std::memcpy(v.batch, batchValues, sizeof v.batch);
        v.fade = fade;
        std::memcpy(writePosition + k, &v, sizeof v);
    }
    writePosition += 4;
    triangleCount += 2;
}

void CQ3DGUI::Flush() {
    // Direct3D cannot draw from a vertex buffer that is still locked.
    Unlock();
    if (triangleCount > 0) {
        // Other drawing between the quads may have moved the streams.
        device->SetIndices(indexBuffer);
        device->SetStreamSource(vertexBuffer, 0);
        effect->DrawTriangles(triangleCount);
        triangleCount = 0;
    }
    if (open)
        Lock();
}

void CQ3DGUI::End() {
    // Cleared before the flush, which would otherwise lock the buffer again.
    open = false;
    Flush();
    controlTexture = nullptr;
    writePosition = nullptr;
}

// --- Line renderer ---

void CQ3DLineRenderer::BuildLine(int32_t line, SLineVertex* v, uint16_t* indices) {
    const float number = float(line);
    const auto b = uint16_t(kQ3DLineVertices * line);
    v[0] = {0, 0, -0.5f, number};
    v[1] = {0, 0, 0, number};
    v[2] = {0, 0, 0.5f, number};
    v[3] = {1, 0, -0.5f, number};
    v[4] = {1, 0, 0, number};
    v[5] = {1, 0, 0.5f, number};
    // Seven points at steps of 22.5 degrees round off each end. At k = 3 the angle is 90 degrees,
    // giving the tips: along -0.5 behind the start (vertex 9) and +0.5 beyond the end (vertex 16).
    for (int32_t k = 0; k < 7; ++k) {
        const double theta = (k + 1) * M_PI / 8;
        const auto s = float(0.5 * std::sin(theta)), c = float(0.5 * std::cos(theta));
        v[6 + k] = {0, -s, -c, number};
        v[13 + k] = {1, s, -c, number};
    }
    int32_t at = 0;
    auto triangle = [&](int32_t i0, int32_t i1, int32_t i2) {
        indices[at++] = uint16_t(b + i0);
        indices[at++] = uint16_t(b + i1);
        indices[at++] = uint16_t(b + i2);
    };
    // Four triangles form the band, split along the centre line through vertices 1 and 4.
    triangle(0, 3, 1);
    triangle(1, 3, 4);
    triangle(1, 4, 2);
    triangle(2, 4, 5);
    // The start cap fans around vertex 1 from edge vertex 0 over 6 to 12 to edge vertex 2.
    triangle(1, 6, 0);
    for (int32_t k = 0; k < 6; ++k)
        triangle(1, 7 + k, 6 + k);
    triangle(1, 2, 12);
    // The end cap fans around vertex 4. It bulges the other way, so its arc is walked in the
    // opposite order to keep the winding equal.
    triangle(4, 3, 13);
    for (int32_t k = 0; k < 6; ++k)
        triangle(4, 13 + k, 14 + k);
    triangle(4, 19, 5);
}

CQ3DLineRenderer::CQ3DLineRenderer(CQ3DDevice* device) : device(device) {
    CQ3DBufferManager* buffers = device->bufferManager;
    // Made outside the try: if this throws, there is nothing yet to give back.
    effect = new CFXLine(device);
    try {
        vertexBuffer = buffers->CreateVertexBuffer(kQ3DLineSlots * kQ3DLineVertices, sizeof(SLineVertex), false);
        indexBuffer = buffers->CreateIndexBuffer(kQ3DLineSlots * kQ3DLineTriangles * 3, D3DFMT_INDEX16, false);
        auto* vertices = static_cast<SLineVertex*>(vertexBuffer->buffer->Lock(0, 0, 0));
        auto* indices = static_cast<uint16_t*>(indexBuffer->buffer->Lock(0, 0, 0));
        for (int32_t i = 0; i < kQ3DLineSlots; ++i)
            BuildLine(i, vertices + kQ3DLineVertices * i, indices + kQ3DLineTriangles * 3 * i);
        indexBuffer->buffer->Unlock();
        vertexBuffer->buffer->Unlock();
    } catch (...) {
        buffers->ReleaseBuffer(indexBuffer);
        buffers->ReleaseBuffer(vertexBuffer);
        delete effect;
        throw;
    }
}

CQ3DLineRenderer::~CQ3DLineRenderer() {
    device->bufferManager->ReleaseBuffer(vertexBuffer);
    device->bufferManager->ReleaseBuffer(indexBuffer);
    delete effect;
}

// Pictures of boat parts on the software device beside llvmpipe drawing the same triangles in flat
// colours: a root frame seen from its origin along its x axis, a 256-pixel square view, and the
// comparison within 2 units on all but 0.5 % of the pixels.
#pragma once

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"

#include "Q3D/OverlayFixture.h"
#include "Q3D/Q3DTextures.h"
#include "bitmap/Bmp32.h"
#include "fx/FXSceneHandles.h"
#include "support/EffectScene.h"
#include "support/GlReference.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

class SimObjPictureOracle : public OverlayFixture {
protected:
    static constexpr int kPictureSize = 256;
    static constexpr SFloat3 kSky = {0.9f, 0.7f, 0.5f};

    // After this the derived fixture makes its effects with the manager.
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kPictureSize, kPictureSize);
        manager.device = device;
        manager.flags = 0; // untextured: the grey texture
        root = new CSimGlobalFrame(GUID{}, GUID{}, &manager, 0, 0);
        camera.device.viewportWidth = kPictureSize;
        camera.device.viewportHeight = kPictureSize;
        camera.device.UpdateProjection();
        camera.SetMatrix(*root->GetGlobalMatrix()); // the eye at the root's origin along its x axis
        context = {&camera, {0, 0, 0}, {0, 0, -1}, kSky, kSky, {0, 0, 0}, 1000};
    }
    // The derived fixture deletes its effects after calling this.
    void BeforeDeviceEnd() override {
        root->SetSceneTree(nullptr);
        delete root;
    }

    // The view's projection, moved half a pixel for the device's pixel centres.
    SDouble4x4 DeviceProjection() const {
        SDouble4x4 half = Identity();
        half.m[3][0] = -1.0 / kPictureSize;
        half.m[3][1] = 1.0 / kPictureSize;
        return Times(camera.device.projection, half);
    }

    // The visual drawn by itself at level 0, after the frame values are set.
    template <typename SetFrame>
    std::vector<uint32_t> Draw(CSimVisual* visual, SetFrame&& setFrame) {
        return Frame(0xFF000000, [&] {
            setFrame(DeviceProjection());
            const SDrawRecord record = {0, 1, 100, 10, visual};
            visual->Render(&context, &record, kFXPassMain, 1, nullptr);
        });
    }

    // A batch of triangles (frame coordinates) in one colour, times the texture at its coordinates
    // (none: the texture's first texel), blended by its alpha when asked.
    struct PictureBatch {
        std::vector<SFloat3> triangles;
        SFloat3 colour;
        std::vector<SFloat2> uvs;
        bool blend = false;
    };
    // The reference's texture: RGBA8 levels, largest first, rows top first; bilinear between
    // levels when it has more than one.
    struct PictureTexture {
        int width = 1, height = 1;
        std::vector<std::vector<uint8_t>> levels = {{255, 255, 255, 255}};
    };

    // A texture as the device holds it, every mip level, for the reference.
    static PictureTexture DevicePictureTexture(CQ3DTexture* t) {
        PictureTexture out;
        out.width = int(t->GetWidth()), out.height = int(t->GetHeight());
        out.levels.clear();
        CBmp32 bitmap(1, 1, false);
        for (uint32_t level = 0; (out.width >> level) > 0 || (out.height >> level) > 0; ++level) {
            t->CopyToBitmap(&bitmap, level);
            std::vector<uint8_t> rgba;
            for (int y = 0; y < bitmap.GetHeight(); ++y)
                for (int x = 0; x < bitmap.GetWidth(); ++x) {
                    const uint32_t c = bitmap.GetScanLine(y)[x];
                    rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
                }
            out.levels.push_back(std::move(rgba));
        }
        return out;
    }

    // llvmpipe's picture of batches of triangles (frame coordinates), each in one colour.
    std::vector<uint32_t> Reference(CSimFrame* frame,
                                    const std::vector<std::pair<std::vector<SFloat3>, SFloat3>>& batches) {
        std::vector<PictureBatch> plain;
        for (const auto& [triangles, colour] : batches)
            plain.push_back({triangles, colour, {}, false});
        return Reference(frame, plain, PictureTexture{});
    }

    std::vector<uint32_t> Reference(CSimFrame* frame, const std::vector<PictureBatch>& batches,
                                    const PictureTexture& texture) {
        SDouble4x4 objToView;
        SFloat3 cameraPos, light;
        SimCalcRenderMatrices(&objToView, &cameraPos, &light, &context, kFXPassMain, frame);
        const SDouble4x4 toClip = Times(objToView, camera.device.projection);
        glref::Scene gl;
        gl.width = gl.height = kPictureSize;
        gl.textureSize = texture.width;
        gl.textureHeight = texture.height;
        gl.levels = texture.levels;
        if (texture.levels.size() > 1) {
            gl.minFilter = 0x2703; // LINEAR_MIPMAP_LINEAR
            gl.magFilter = 0x2601; // LINEAR
        }
        for (const PictureBatch& from : batches) {
            glref::Batch batch;
            batch.blend = from.blend;
            for (size_t i = 0; i < from.triangles.size(); ++i) {
                const SFloat3& p = from.triangles[i];
                const SFloat2 uv = i < from.uvs.size() ? from.uvs[i] : SFloat2{0, 0};
                double clip[4];
                for (int c = 0; c < 4; ++c)
                    clip[c] = p.x * toClip.m[0][c] + p.y * toClip.m[1][c] + p.z * toClip.m[2][c] + toClip.m[3][c];
                batch.vertices.push_back({{float(clip[0]), float(clip[1]), float(2 * clip[2] - clip[3]), float(clip[3])},
                                          {from.colour.x, from.colour.y, from.colour.z, 1},
                                          {uv.x, uv.y}});
            }
            gl.batches.push_back(batch);
        }
        std::vector<uint32_t> out;
        std::string error;
        EXPECT_TRUE(glref::RenderSceneInChild(gl, out, error)) << error;
        return out;
    }

    // Saved as name.png and name-llvmpipe.png when KORVANEL_Q3D_IMAGES names a folder.
    void Compare(const char* name, const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& reference) {
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES")) {
            SavePng(std::string(folder) + "/" + name + ".png", pixels, kPictureSize, kPictureSize);
            SavePng(std::string(folder) + "/" + name + "-llvmpipe.png", reference, kPictureSize, kPictureSize);
        }
        ASSERT_EQ(pixels.size(), reference.size());
        const glref::PictureDifference difference = glref::ComparePictures(pixels, reference);
        EXPECT_GT(difference.lit, kPictureSize * kPictureSize / 50) << name;
        EXPECT_LE(difference.differing, int(pixels.size() / 200)) << name << ": worst difference " << difference.worst;
    }

    EffectManager manager;
    FakeCamera camera;
    SViewDrawContext context;
    CSimGlobalFrame* root = nullptr;
};

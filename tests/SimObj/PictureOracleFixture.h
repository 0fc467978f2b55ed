// Pictures of boat parts on the software device beside llvmpipe drawing the same triangles in flat
// colours: a root frame seen from its origin along its x axis, a 256-pixel square view, and the
// comparison within 2 units on all but 0.5 % of the pixels.
#pragma once

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"

#include "Q3D/OverlayFixture.h"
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

    // llvmpipe's picture of batches of triangles (frame coordinates), each in one colour.
    std::vector<uint32_t> Reference(CSimFrame* frame,
                                    const std::vector<std::pair<std::vector<SFloat3>, SFloat3>>& batches) {
        SDouble4x4 objToView;
        SFloat3 cameraPos, light;
        SimCalcRenderMatrices(&objToView, &cameraPos, &light, &context, kFXPassMain, frame);
        const SDouble4x4 toClip = Times(objToView, camera.device.projection);
        glref::Scene gl;
        gl.width = gl.height = kPictureSize;
        gl.textureSize = 1;
        gl.levels = {{255, 255, 255, 255}};
        for (const auto& [triangles, colour] : batches) {
            glref::Batch batch;
            for (const SFloat3& p : triangles) {
                double clip[4];
                for (int c = 0; c < 4; ++c)
                    clip[c] = p.x * toClip.m[0][c] + p.y * toClip.m[1][c] + p.z * toClip.m[2][c] + toClip.m[3][c];
                batch.vertices.push_back({{float(clip[0]), float(clip[1]), float(2 * clip[2] - clip[3]), float(clip[3])},
                                          {colour.x, colour.y, colour.z, 1},
                                          {0, 0}});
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

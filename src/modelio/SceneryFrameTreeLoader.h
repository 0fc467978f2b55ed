// Static scenery objects read from frame-tree files load through the frame-tree reader.
#pragma once

// The library-start step: sets SceneryObjectLoaders().frameTree; its finalizer clears it.
void FrameTreeSceneryLoaderInstall();

/*
 * The first canvas created claims the static instance and survives scene loads; another created
 * meanwhile destroys its own scene object.
 */
#include "screens/PersistingCanvas.h"

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace munch {

void PersistingCanvas::OnCreate() {
    if (!instance) {
        instance = this;
        Engine::Get().scenes().DontDestroyOnLoad(sceneObject());
    } else if (instance.Get() != this) {
        Destroy(sceneObject());
    }
}

}  // namespace munch

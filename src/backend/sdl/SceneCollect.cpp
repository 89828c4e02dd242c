/*
 * Walks the object trees of the active scene and then the persistent one, and sorts what a frame
 * needs into the lists of one Collected. CollectScene empties that struct and starts the recursive
 * Collect at each root; Collect carries the world matrix down, so a parent's matrix is ready
 * before its children need it. The lists hold plain pointers into the scenes beside copied
 * matrices, so they are good only while those objects live. Parents come before their children,
 * and an object's components keep their own order.
 */
#include "backend/sdl/SceneCollect.h"

#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"

namespace munch {

namespace {

// An inactive object cuts off its whole subtree, whereas a disabled component skips just itself:
// the loop goes on to the next component and the children are still walked.
void Collect(const SceneObject& object, const Mat4& parentWorld, const SceneObject* parent,
             const Mat4& parentMatrix, Collected& out) {
    if (!object.activeSelf()) return;
    const Mat4 world = parentWorld * object.node().LocalMatrix();
    for (const auto& component : object.components()) {
        Component* c = component.get();
        if (const auto* renderer = dynamic_cast<const Renderer*>(c)) {
            if (!renderer->enabled || renderer->mesh.empty()) continue;
            const MeshPlacement* placement = nullptr;
            Mat4 space = world;
            // The placed kinds by the components' cached class test: every renderer is asked each frame.
            if (const auto* decoration = detail::ComponentCast<const MeshDecoration>(renderer)) {
                // On the object's renderer, it goes where that renderer goes and only while it shows.
                if (decoration->onRenderer) {
                    const MeshRenderer* base = object.GetComponent<MeshRenderer>();
                    if (!base || !base->enabled) continue;
                    if (const auto* placed = detail::ComponentCast<const PlacedMeshRenderer>(base))
                        space = world * placed->LocalMatrix();
                }
                placement = decoration;
            } else if (const auto* placed = detail::ComponentCast<const PlacedMeshRenderer>(renderer)) {
                placement = placed;
            }
            if (placement) {
                // Drawn as a child object at the placement would be (a grandchild, for a decoration on
                // a placed renderer), and it follows the bubble of the object it sits on, as a child
                // follows its parent's (a grandchild object would not; no content puts both together).
                const Mat4 at = space * placement->LocalMatrix();
                MeshItem item{renderer, at, nullptr, Mat4(1.0f)};
                if (const auto* shared = object.GetComponent<BubbleDeformer>(); shared && shared->enabled) {
                    item.bubble = shared;
                    // Goes from the object's space to the world and from there into the placed
                    // mesh's space. With a placement that only moves the mesh up by 1, a point at
                    // (0, 2, 0) on the object is at (0, 1, 0) for the mesh.
                    item.bubbleToMesh = glm::inverse(at) * world;
                }
                out.meshes.push_back(item);
                continue;
            }
            MeshItem item{renderer, world, nullptr, Mat4(1.0f)};
            if (const auto* own = object.GetComponent<BubbleDeformer>(); own && own->enabled) {
                item.bubble = own;
            } else if (parent) {
                // The search goes up one level only: the object's own enabled bubble wins, then
                // the direct parent's, and a grandparent's has no effect.
                if (const auto* shared = parent->GetComponent<BubbleDeformer>(); shared && shared->enabled) {
                    item.bubble = shared;
                    item.bubbleToMesh = glm::inverse(world) * parentMatrix;
                }
            }
            out.meshes.push_back(item);
        } else if (const auto* fx = dynamic_cast<const ParticleEffect*>(c)) {
            if (!fx->isPlaying()) continue;
            if (const auto* decoration = detail::ComponentCast<const ParticleDecoration>(fx))
                out.particles.emplace_back(fx, world * decoration->LocalMatrix());
            else
                out.particles.emplace_back(fx, world);
        } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            if (!canvas->enabled) continue;
            if (canvas->isScreenSpace())
                out.screenCanvases.push_back(canvas);
            else
                out.worldCanvases.emplace_back(canvas, world);
        } else if (const auto* camera = dynamic_cast<const Camera*>(c)) {
            // The first enabled camera met is kept, so one in the active scene wins over one in
            // the persistent scene.
            if (camera->enabled && !out.camera) out.camera = camera;
        } else if (const auto* light = dynamic_cast<const LightSource*>(c)) {
            if (light->enabled && !out.light && light->type == LightSource::Type::Directional)
                out.light = light;
        } else if (const auto* button = dynamic_cast<const Button*>(c)) {
            // A later button with the same target replaces the earlier tint.
            if (const Image* target = button->targetGraphic.Get()) out.tints[target] = button->CurrentTint();
        }
    }
    for (const auto& child : object.node().childObjects()) Collect(*child, world, &object, world, out);
}

}  // namespace

void CollectScene(SceneManager& scenes, Collected& out) {
    out.Clear();
    if (Scene* active = scenes.activeScene())
        for (const auto& root : active->roots()) Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), out);
    for (const auto& root : scenes.persistentScene().roots())
        Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), out);
}

}  // namespace munch

#include "platform/Rendering.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <typeinfo>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/StableMath.h"

namespace munch {

std::shared_ptr<Material> Material::Copy() const {
    auto copy = std::make_shared<Material>(*this);
    copy->name += " (Instance)";
    return copy;
}

int Material::GetInt(std::string_view property, int fallback) const {
    auto it = intProperties.find(property);
    return it != intProperties.end() ? it->second : fallback;
}

void Material::SetInt(std::string_view property, int value) {
    auto it = intProperties.find(property);
    if (it != intProperties.end())
        it->second = value;
    else
        intProperties.emplace(std::string(property), value);
}

bool Material::HasInt(std::string_view property) const {
    return intProperties.find(property) != intProperties.end();
}

Mat4 MeshPlacement::LocalMatrix() const {
    Mat4 m = RotatedAndScaled(localRotation, localScale);
    m[3] = Vec4(localPosition, 1.0f);
    return m;
}

Mat4 ParticleDecoration::LocalMatrix() const {
    Mat4 m(1.0f);
    m[3] = Vec4(localPosition, 1.0f);
    return m;
}

const std::shared_ptr<Material>& Renderer::material() const {
    static const std::shared_ptr<Material> none;
    return materials.empty() ? none : materials.front();
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    SetMaterial(0, std::move(m));
}

void Renderer::SetMaterial(std::size_t slot, std::shared_ptr<Material> m) {
    std::vector<std::shared_ptr<Material>>& own = materials.Own();
    if (slot >= own.size()) own.resize(slot + 1);
    own[slot] = std::move(m);
}

float SkinnedMesh::GetBlendShapeWeight(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= blendShapeWeights.size()) return 0.0f;
    return blendShapeWeights[static_cast<std::size_t>(index)];
}

void SkinnedMesh::SetBlendShapeWeight(int index, float weight) {
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (i >= blendShapeWeights.size()) blendShapeWeights.resize(i + 1, 0.0f);
    blendShapeWeights[i] = weight;
}

std::uint32_t ParticleEffect::NextPattern() {
    // Effects are made on the main thread only, like every scene object.
    static std::uint32_t made = 0;
    // Spread the counter's bits, so neighbouring emitters do not get neighbouring seeds.
    std::uint32_t h = made++ * 0x9E3779B9u + 0x7F4A7C15u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

namespace {
double GameTime() {
    return Engine::Exists() ? Time::time() : 0.0;
}
}  // namespace

void ParticleEffect::Play() {
    counted_.value = 0.0;
    since_.value = GameTime();
    state_.playing = true;
    count_.value += 1;
    UpdateFrameCall();
}

void ParticleEffect::Stop() {
    state_.playing = false;
    counted_.value = 0.0;
    SetFrameIdle(true);  // until the next Play
}

double ParticleEffect::elapsedSeconds() const {
    if (!state_.playing) return 0.0;
    // No game time since the last change adds nothing, whatever the speed (an infinite one included).
    const double passed = GameTime() - since_.value;
    return passed == 0.0 ? counted_.value : counted_.value + static_cast<double>(simulationSpeed_) * passed;
}

void ParticleEffect::SetSimulationSpeed(float speed) {
    // The time so far at the old speed, the rest at the new one.
    counted_.value = elapsedSeconds();
    since_.value = GameTime();
    simulationSpeed_ = speed;
}

void ParticleEffect::SetLoop(bool loop) {
    loop_ = loop;
    if (state_.playing) UpdateFrameCall();
}

void ParticleEffect::UpdateFrameCall() {
    const std::type_info& type = typeid(*this);
    const bool ownFrameCall = type != typeid(ParticleEffect) && type != typeid(ParticleDecoration);
    SetFrameIdle(!state_.playing || (loop_ && !ownFrameCall));
}

void ParticleEffect::OnFrame() {
    // The tolerance absorbs the rounding of float frame steps, so an effect of n whole frames ends on
    // its n-th frame and not one later.
    if (state_.playing && !loop_ && elapsedSeconds() >= static_cast<double>(duration) - 1e-5) {
        Stop();
        return;
    }
    // A playing one-shot keeps its frame call until it stops itself; a loop (a copy's first frame, say)
    // may drop it.
    if (loop_) UpdateFrameCall();
}

void ParticleEffect::OnActivate() {
    if (playOnActivate) Play();
}

Mat4 Camera::ViewMatrix() const {
    const Node& n = node();
    const Mat4 placement = glm::translate(Mat4{1.0f}, n.position()) * glm::mat4_cast(n.rotation());
    return glm::inverse(placement);
}

float Camera::VerticalFieldOfView(float aspect) const {
    if (!(fitAspect > 0.0f) || !(aspect > 0.0f) || aspect >= fitAspect) return fieldOfView;
    // The same horizontal half-angle as at fitAspect: tan(h) = aspect * tan(v).
    const float tanHalf = stable::Tan(glm::radians(fieldOfView) * 0.5f) * fitAspect / aspect;
    return std::min(glm::degrees(2.0f * stable::Atan(tanHalf)), 170.0f);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
    // Left-handed, depth to [-1, 1]; the tangent is the simulation's own, since world-to-screen points
    // (where a hint points, what a press hits) are worked out from this matrix too.
    const float tanHalf = stable::Tan(glm::radians(VerticalFieldOfView(aspect)) * 0.5f);
    Mat4 m(0.0f);
    m[0][0] = 1.0f / (aspect * tanHalf);
    m[1][1] = 1.0f / tanHalf;
    m[2][2] = (farPlane + nearPlane) / (farPlane - nearPlane);
    m[2][3] = 1.0f;
    m[3][2] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    return m;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world, Vec2 screenSize) const {
    const Vec4 view = ViewMatrix() * Vec4{world, 1.0f};
    const Vec4 clip = ProjectionMatrix(screenSize.x / screenSize.y) * view;
    const float w = clip.w != 0.0f ? clip.w : 1e-6f;
    const Vec2 ndc{clip.x / w, clip.y / w};
    return Vec3{(ndc * 0.5f + 0.5f) * screenSize, view.z};
}

}  // namespace munch

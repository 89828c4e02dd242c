#include "wardrobe/HamsterAccessoryManager.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Random.h"
#include "platform/SceneObject.h"

namespace munch {

namespace {
// The cloth assets name the "wear nothing" choice this way; tinting it would colour the bare fur.
constexpr std::string_view kNoClothMarker = "No Cloths";
}  // namespace

void HamsterAccessoryManager::EquipCloths(int32_t index) {
    if (clothMaterials.empty()) return;
    // A stored index can outlive a shorter cloth list; wearing the first cloth beats crashing.
    if (index < 0 || static_cast<std::size_t>(index) >= clothMaterials.size()) index = 0;
    clothIndex = index;
    if (clothMesh && clothMaterials[static_cast<std::size_t>(index)])
        clothMesh->SetMaterial(clothMaterials[static_cast<std::size_t>(index)]->Copy());
}

void HamsterAccessoryManager::EquipClothColor(const Color& color) {
    if (!clothMesh || !clothMesh->material()) return;
    const std::shared_ptr<Material>& current = clothMesh->material();
    // The worn material is always a copy whose name still carries the cloth's own name.
    std::shared_ptr<Material> tinted = current->Copy();
    if (current->name.find(kNoClothMarker) == std::string::npos) tinted->color = color;
    clothMesh->SetMaterial(std::move(tinted));
}

void HamsterAccessoryManager::EquipHat(int32_t randIndex) {
    for (std::size_t j = 0; j < hats.size(); ++j)
        if (hats[j]) hats[j]->sceneObject().SetActive(static_cast<int32_t>(j) == randIndex);
}

int32_t HamsterAccessoryManager::RandomizeCloths() {
    const int32_t i = Random::Range(0, static_cast<int32_t>(clothMaterials.size()));
    EquipCloths(i);
    return i;
}

int32_t HamsterAccessoryManager::RandomizeHats() {
    const int32_t i = Random::Range(0, static_cast<int32_t>(hats.size()));
    EquipHat(i);
    return i;
}

Color HamsterAccessoryManager::RandomizeClothColors() {
    const Color color = Random::ColorHSV();
    EquipClothColor(color);
    return color;
}

void HamsterAccessoryManager::ApplyBodyMat() {
    if (!bodyMesh || bodyMaterials.empty()) return;
    // Which body material a slot needs follows the cloth assets' fixed order in the arrays.
    std::array<std::size_t, 3> slots{0, 0, 0};
    if (clothIndex == 3)
        slots = {0, 1, 1};
    else if (clothIndex == 1 || clothIndex == 2)
        slots = {0, 0, 1};
    std::vector<std::shared_ptr<Material>> materials;
    materials.reserve(slots.size());
    for (std::size_t slot : slots) {
        const std::size_t at = slot < bodyMaterials.size() ? slot : bodyMaterials.size() - 1;
        materials.push_back(bodyMaterials[at] ? bodyMaterials[at]->Copy() : nullptr);
    }
    bodyMesh->SetMaterials(std::move(materials));
}

}  // namespace munch

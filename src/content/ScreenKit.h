// Layout helpers and object names shared by the menu and race screens and the session bot.
#pragma once

#include <memory>
#include <string>

#include "platform/Audio.h"
#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "shared/StoredSettings.h"

namespace munch::screens {

// Names the autoplay session looks buttons up by, so that it presses what a player would see.
inline constexpr const char* kStartButton = "StartButton";
inline constexpr const char* kOutfitButton = "OutfitButton";
inline constexpr const char* kNextLevelButton = "NextLevelButton";
inline constexpr const char* kRetryButton = "RetryButton";
inline constexpr const char* kMenuButton = "MenuButton";
inline constexpr const char* kEndPanel = "EndPanel";
// The settings widget's own button, which folds its drawer in and out.
inline constexpr const char* kSettingsGear = "Gear";

// The shape of the reference screen, width over height: the race and menu cameras keep the whole
// view they have on it on narrower (taller) phones.
inline constexpr float kPortraitAspect = 1080.0f / 1920.0f;

// A canvas over the whole screen. It scales the 1080 × 1920 portrait reference so that the whole
// reference fits: on a taller phone the canvas grows taller, on a tablet or a landscape window wider,
// never smaller in either direction. Layouts pin to the canvas's edges and centre, so what fits the
// reference fits every screen (see "Screen shapes" in docs/architecture.md).
inline Canvas& ScreenCanvas(SceneObject& object, int sortingOrder = 0) {
    auto& canvas = object.AddComponent<Canvas>();
    canvas.screenMatchMode = Canvas::ScreenMatchMode::Expand;
    canvas.sortingOrder = sortingOrder;
    return canvas;
}

// A rectangle pinned at one anchor point (anchor and pivot alike), in canvas units of the
// 1080 × 1920 portrait reference screen.
inline UIRect& Pin(SceneObject& object, Vec2 anchor, Vec2 position, Vec2 size) {
    auto& rect = object.AddComponent<UIRect>();
    rect.anchorMin = anchor;
    rect.anchorMax = anchor;
    rect.pivot = anchor;
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return rect;
}

// A picture that never swallows a touch meant for what lies below it.
inline Image& Picture(SceneObject& object, const std::string& sprite, Color color = Color(1.0f)) {
    auto& image = object.AddComponent<Image>();
    image.sprite = sprite;
    image.color = color;
    image.raycastTarget = false;
    return image;
}

inline Text& Label(SceneObject& parent, const std::string& name, const std::string& text, int fontSize,
                   Color color = {1.0f, 1.0f, 1.0f, 1.0f}) {
    SceneObject& object = parent.CreateChild(name);
    object.AddComponent<UIRect>().StretchToParent();
    auto& label = object.AddComponent<Text>();
    label.text = text;
    label.fontSize = fontSize;
    label.color = color;
    return label;
}

// A big touch target: a rounded plate that catches the press, an icon on its left and a caption.
inline Button& PlateButton(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 position,
                           Vec2 size, Color plate, const std::string& icon, const std::string& caption,
                           int fontSize = 72) {
    SceneObject& object = parent.CreateChild(name);
    Pin(object, anchor, position, size);
    auto& image = object.AddComponent<Image>();
    image.sprite = "rounded_rect";
    image.color = plate;
    auto& button = object.AddComponent<Button>();
    if (!icon.empty()) {
        SceneObject& iconObject = object.CreateChild("Icon");
        const float side = size.y * 0.7f;
        Pin(iconObject, {0.0f, 0.5f}, {size.y * 0.15f, 0.0f}, {side, side});
        Picture(iconObject, icon);
    }
    if (!caption.empty()) {
        Text& label = Label(object, "Caption", caption, fontSize);
        if (!icon.empty()) {
            // Centred in the room right of the icon, so a short plate's caption never runs into it.
            const float inset = size.y * 0.85f;
            if (UIRect* rect = label.sceneObject().GetComponent<UIRect>()) {
                rect->sizeDelta.x = -inset;
                rect->anchoredPosition.x = inset * 0.5f;
            }
        }
    }
    return button;
}

// Every press of `button` plays the UI click on `source`, unless the player has turned sounds off.
inline void ClickSound(Button& button, SoundSource& source, std::shared_ptr<SoundClip> clip) {
    Ref<SoundSource> where(&source);
    button.onClick.SubscribeCallback([where, clip] {
        // Read at every press: the setting may change while the scene is up.
        if (!where || !SettingsWidgetSettings::isSoundActive()) return;
        where->clip = clip;
        where->Play();
    });
}

}  // namespace munch::screens

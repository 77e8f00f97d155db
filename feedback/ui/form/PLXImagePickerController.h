#pragma once

#include "platform/media/ImagePickerController.h"

// The form's picker of images and videos: it turns with the device to every orientation.
class PLXImagePickerController : public vyra::ImagePickerController {
public:
    std::string className() const override { return "PLXImagePickerController"; }
    bool shouldAutorotateToInterfaceOrientation(vyra::InterfaceOrientation) const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return vyra::InterfaceOrientationMask::kAll; }
};

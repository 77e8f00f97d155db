#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

class PLXFileRequirement;
namespace vyra {
class ImageView;
class Label;
}

// One file row of a response summary: the file's (or the requirement's) icon, then its name.
class PLXFileAttachmentView : public vyra::View {
public:
    PLXFileAttachmentView(const std::optional<std::string>& fileName,
        const std::shared_ptr<PLXFileRequirement>& requirement, const vyra::Font& font, vyra::Color textColor);
    std::string className() const override { return "PLXFileAttachmentView"; }
    // Builds the subviews and constraints (they need the view shared).
    void build();

    std::shared_ptr<vyra::Label> answerLabel() const { return m_answerLabel; }
    std::shared_ptr<vyra::ImageView> icon() const { return m_icon; }
    // The app's image of that name; none when the bundle has no such image.
    static vyra::ImagePtr appImage(const std::string& name);

private:
    std::shared_ptr<vyra::Label> m_answerLabel;
    std::shared_ptr<vyra::ImageView> m_icon;
    std::optional<std::string> m_fileName;
    std::shared_ptr<PLXFileRequirement> m_requirement;
    vyra::Font m_font;
};

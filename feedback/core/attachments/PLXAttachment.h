#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class PLXFileRequirement;

enum PLXAttachmentType : int32_t {
    PLXAttachmentTypeRequirement = 1, // gathered on the phone (the requirement names an extension)
    PLXAttachmentTypeComputerRequirement = 2, // gathered only on a computer
    PLXAttachmentTypeScreenshot = 3,
    PLXAttachmentTypeVideo = 4,
    PLXAttachmentTypeAddButton = 5, // the "Add image or video" row
};

enum PLXGatherState : int32_t {
    PLXGatherStateNotGathered = 0,
    PLXGatherStateGathering = 1,
    PLXGatherStateGathered = 2,
    PLXGatherStateFailed = 3,
    PLXGatherStateButton = 4,
};

// One row of a report's attachment list. Plain properties, touched on the main queue only.
class PLXAttachment {
public:
    const std::shared_ptr<PLXFileRequirement>& requirement() const { return m_requirement; }
    void setRequirement(std::shared_ptr<PLXFileRequirement> requirement) { m_requirement = std::move(requirement); }
    // The gathered file or folder inside the submission folder.
    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    void setFileURL(std::optional<std::filesystem::path> fileURL) { m_fileURL = std::move(fileURL); }
    const std::string& displayName() const { return m_displayName; }
    void setDisplayName(std::string displayName) { m_displayName = std::move(displayName); }
    PLXAttachmentType attachmentType() const { return m_attachmentType; }
    void setAttachmentType(PLXAttachmentType type) { m_attachmentType = type; }
    PLXGatherState gatherState() const { return m_gatherState; }
    void setGatherState(PLXGatherState state) { m_gatherState = state; }

private:
    std::shared_ptr<PLXFileRequirement> m_requirement;
    std::optional<std::filesystem::path> m_fileURL;
    std::string m_displayName;
    PLXAttachmentType m_attachmentType = PLXAttachmentTypeRequirement;
    PLXGatherState m_gatherState = PLXGatherStateNotGathered;
};

using PLXAttachmentPtr = std::shared_ptr<PLXAttachment>;

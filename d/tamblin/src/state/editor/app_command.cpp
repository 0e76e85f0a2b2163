/*
 * Defines the variant's special members out of line; the noexcept move lets a growing CommandList
 * move its commands instead of copying them.
 */
#include "state/editor/app_command.h"

namespace tamblin::editor {

AppCommand::AppCommand(const AppCommand& other) = default;
AppCommand::AppCommand(AppCommand&& other) noexcept = default;
AppCommand& AppCommand::operator=(const AppCommand& other) = default;
AppCommand& AppCommand::operator=(AppCommand&& other) noexcept = default;
AppCommand::~AppCommand() = default;

}  // namespace tamblin::editor

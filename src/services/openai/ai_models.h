#pragma once

// The chat models the text and vision tools ask for, kept in one place.
namespace aimodels {

/// The default chat model: structured answers, image understanding, short texts.
inline constexpr char kChatModel[] = "gpt-4o-mini";
/// Writes and rewrites prose, suggests scene titles and checks anatomy.
inline constexpr char kWritingModel[] = "gpt-5.5";

} // namespace aimodels

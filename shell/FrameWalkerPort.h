#pragma once
// The frame walkers of the page tools: the markup of a document and of all
// its frames in one text. The page tools implement it.
#include "platform/core/Port.h"
#include "platform/web/Dom.h"

#include <QString>

namespace velm {

class FrameWalkerPort {
 public:
  virtual ~FrameWalkerPort() = default;
  // TdmMain::CollectFramesHtml: appends LF LF + the root markup of the
  // document and, depth first, of each readable frame's document.
  virtual void CollectFramesHtml(const web::Document& document, QString& text) = 0;
};

inline Port<FrameWalkerPort> frameWalkerPort{"TdmMain::CollectFramesHtml"};

}  // namespace velm

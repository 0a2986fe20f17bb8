#pragma once
// The Keensight frame's share of the research tools' start-up: the frame
// frKeensight1 on the main window's Keensight sheet, and the ports through
// which the main window, the page events and the spider reach it.

namespace velm::research {

void CreateKeensight();
void ConnectKeensight();
// The frame, made on the main window's sheet when both exist; null before.
class TfrKeensight;
TfrKeensight* KeensightFrame();

}  // namespace velm::research

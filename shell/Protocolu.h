#pragma once
// The namespace handler: while the main window lives, requests for the
// internal host are answered with content the program makes, and
// advertisements with an empty image; everything else passes untouched.
// It runs on the web layer's internal host and request filter; what it serves
// comes through three callbacks that the data module sets at start-up.
#include "platform/web/InternalHost.h"

#include <QString>

// Host name of the internal pages ("velmorant"). The web layer binds the
// host before the application starts, so a later change is not followed.
extern QString NameSpaceHost;
// Content of an internal address (ProvidePage).
extern velm::web::PageProvider NSGetData;
// The replacement of an advertisement.
extern velm::web::PageProvider NSGetDataEmptyImage;
// Whether a URL is an advertisement; unset = none is.
extern velm::web::AdCheck NSCheckAds;

// Hands the callbacks to the internal host and starts answering (the main
// window calls it when it is created).
void VelmorantNSInit();
// Stops answering (the main window calls it when it is destroyed).
void VelmorantNSFin();

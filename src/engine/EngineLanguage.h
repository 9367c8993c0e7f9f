// The engine speaks the program's language, Chinese: its context menu (Qt's
// translations), its own pages such as error pages (Chromium's locale) and
// the Accept-Language it sends.
#pragma once

class QWebEngineProfile;

namespace tovanu::engine {

// Before the first page or profile exists; later calls do nothing.
void UseProgramLanguage();

// The Accept-Language of every profile.
void SetProgramLanguage(QWebEngineProfile& profile);

}  // namespace tovanu::engine

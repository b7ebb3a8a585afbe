// SPDX-License-Identifier: GPL-3.0-or-later
// Field lists of the main table files, in their binding order.
#pragma once

#include "Table.h"

QList<FieldDef> slideShowFields();       // SlideShow.cds: photo entries
QList<FieldDef> slideShowMusicFields();  // SlideShowAud.cds: music entries
QList<FieldDef> optionsFields();         // Options.cds: the options record
QList<FieldDef> mailAccountFields();     // EMailCfg.cds: mail accounts
QList<FieldDef> transferBasicFields();   // Transfer2.cds: a sent slide show without effects
QList<FieldDef> transferEffectsFields(); // Transfer3.cds: a sent slide show with its effects

#pragma once
// The file dialog's channel in a page test: while it lives, every pick answers `percorsi`.
#include "toolkit/canali.h"

#include <QCoroTask>
#include <QStringList>

namespace prova {

struct SceltaFile
{
    QStringList percorsi;
    tk::SostituzioneCanale canale{QStringLiteral("saettix/file_selector"),
                                  [this](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      co_return tk::RisultatoCanale::successo(percorsi);
                                  }};
};

} // namespace prova

#include "selettore_tema.h"

#include "theme_manager.h"

#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

struct Segmento
{
    const char *testo;
    const char *icona;
    tk::ModalitaTema modo;
};

constexpr Segmento segmenti[] = {
    {"Chiaro", "light_mode", tk::ModalitaTema::Chiaro},
    {"Scuro", "dark_mode", tk::ModalitaTema::Scuro},
    {"Sistema", "settings_suggest", tk::ModalitaTema::Sistema},
};

} // namespace

SelettoreTema::SelettoreTema(QWidget *genitore)
    : QWidget(genitore)
{
    setObjectName(QStringLiteral("selettoreTema"));
    auto *riga = new QHBoxLayout(this);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        const Segmento &s = segmenti[i];
        auto *b = tk::pulsante(QString::fromUtf8(s.testo), tk::TipoPulsante::Contorno, QString::fromLatin1(s.icona));
        b->setObjectName(QStringLiteral("segmento") + QString::fromUtf8(s.testo));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, modo = s.modo] {
            ThemeManager::changeTheme(modo);
            aggiorna();
        });
        riga->addWidget(b, 1);
        m_segmenti[i] = b;
    }
    connect(&ThemeManager::themeModeNotifier, &NotificatoreTema::cambiato, this, [this] { aggiorna(); });
    aggiorna();
}

void SelettoreTema::aggiorna()
{
    const tk::ModalitaTema attuale = ThemeManager::themeModeNotifier.valore();
    for (int i = 0; i < 3; ++i) {
        m_segmenti[i]->setChecked(segmenti[i].modo == attuale);
        tk::impostaTipoPulsante(m_segmenti[i], segmenti[i].modo == attuale ? tk::TipoPulsante::Pieno
                                                                           : tk::TipoPulsante::Contorno);
    }
}

#pragma once
// The home shell's preview of the board: its latest two messages and whether the
// dashboard shows the first one expanded, kept across the dashboard's rebuilds and
// handed to it as data. A failed load keeps the messages already shown (a console
// line); "no", "" and "[]" are an empty board.
//
//     m_bacheca = new AnteprimaBacheca(this);   // the shell: guards
//     connect(m_bacheca, &AnteprimaBacheca::caricata, ...);
//     m_bacheca->_caricaUltimiMessaggiBacheca();                      // after the first frame, on Cambiamenti::bacheca
#include "json.h"

#include <QCoroTask>
#include <QObject>

namespace tk { class Pagina; }

class AnteprimaBacheca : public QObject
{
    Q_OBJECT
public:
    explicit AnteprimaBacheca(tk::Pagina *shell);

    const Json &messaggi() const { return m_ultimiMessaggi; }
    bool espanso() const { return m_messaggioEspanso; }
    void commutaEspanso() { m_messaggioEspanso = !m_messaggioEspanso; }

    QCoro::Task<> _caricaUltimiMessaggiBacheca();

signals:
    void caricata();

private:
    tk::Pagina *m_shell;
    Json m_ultimiMessaggi = Json::array();
    bool m_messaggioEspanso = false;
};

#pragma once
// Which sheet of the archer record a score page opens, and whether it may change it.

// A read-only page changes the sheet in memory only and never saves.
enum class AccessoScore { Modifica, SolaLettura };

// The sheet `vet[indiceLista][indiceAllenamento]["score"][indiceScore]` of the archer record.
struct OpzioniScore
{
    int indiceAllenamento = 0;
    int indiceScore = 0;
    int indiceLista = 0;
    AccessoScore accesso = AccessoScore::Modifica;
};

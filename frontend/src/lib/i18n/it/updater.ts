// Il ciclo di aggiornamento: stato del download, finestre di aggiornamento e impostazioni.
export default {
  downloading: {
    title: "Download di {version}",
    progressUnknown: "Download in corso… Puoi continuare a lavorare.",
    progress: "{percent}%: puoi continuare a lavorare.",
  },
  upToDate: { title: "Hai la versione più recente", body: "Non è disponibile alcuna versione più recente." },
  failed: {
    check: "Impossibile verificare la disponibilità di aggiornamenti",
    download: "Impossibile scaricare l’aggiornamento",
    install: "Impossibile installare l’aggiornamento",
    noSourceHint:
      "Per questa build non è configurata alcuna fonte di aggiornamenti, quindi non può cercarli. Le versioni più recenti si ottengono da dove è stata installata questa.",
    serverHint: "Il server degli aggiornamenti è stato raggiunto, ma la sua risposta non era utilizzabile. Riprova più tardi.",
    offlineHint: "È normale su un computer senza accesso a Internet.",
    installHint: "Non è stato modificato nulla. Puoi riprovare da Verifica aggiornamenti.",
  },
  installing: { title: "Installazione di {version}", body: "Morvantix FCS si chiuderà e si riavvierà al termine dell’installazione." },
  ready: {
    title: "La versione {version} è pronta per l’installazione",
    body: "È stata scaricata e verificata; non è ancora installato nulla. L’installazione chiude Morvantix FCS e lo riavvia; prima ti verrà chiesto di salvare il lavoro non salvato.",
  },
  available: {
    title: "È disponibile la versione {version}",
    body: "L’aggiornamento è firmato da Morvantix e verificato prima dell’installazione. Viene scaricato in background; decidi tu quando installarlo.",
  },
  actions: { close: "Chiudi", later: "Più tardi", installAndRestart: "Installa e riavvia", notNow: "Non ora", download: "Scarica" },
  settings: {
    title: "Aggiornamenti",
    autoCheck: "Verifica automaticamente gli aggiornamenti all’avvio",
    note: "Gli aggiornamenti non vengono mai installati senza chiedere, né applicati senza un riavvio scelto da te.",
    checkNow: "Verifica aggiornamenti",
    checking: "Verifica in corso…",
  },
};

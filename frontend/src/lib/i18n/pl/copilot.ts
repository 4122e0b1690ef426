// Panel Copilota: tryby, nagłówek, karty modelu bramkowania, wiadomości i błędy, proponowane kroki
// z ich uwagami (również plakietki w panelu bramek), eksport rozmowy i komunikaty rdzenia o przerwaniu.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose = "Możesz narysować bramkę bezpośrednio na wykresie albo w Ustawieniach AI wybrać model z lepszymi wynikami pomiarów w tym zadaniu.";
const nameTheChannel =
  "Jeśli któryś kanał rzeczywiście niesie {markers}, nazwij go w Edytuj nazwy parametrów; w przeciwnym razie poproś o bramkę, którą ten panel umożliwia.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Przerwano po {iterations} krokach, zanim to zadanie zostało ukończone.",
      second: "Poproś mnie o kontynuację albo spróbuj węższego zadania — zwykle wystarczy jedna populacja naraz, by je dokończyć.",
    },
    gateRetry: {
      first:
        "Przerwano po {attempts} próbach umieszczenia bramki. Każda opisywała obszar, który na danych kanałach nie mógł zawierać żadnych zdarzeń, więc żadnej nie utworzono.",
      second: `Zwykle oznacza to, że model nie odczytuje zakresów kanałów przed wyborem współrzędnych. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Przerwano po {attempts} próbach umieszczenia bramki. Każdą odrzucono, bo jej nazwa lub kanały nie pasowały do tego panelu — np. marker, którego nie mają ani kanały bramki, ani jej bramki nadrzędne — więc żadnej nie utworzono.",
      second:
        "Sprawdź, czy markery, o które prosisz, są przypisane do kanałów tego pliku (nazwę wyświetlaną kanału ustawisz w Edytuj nazwy parametrów), albo narysuj bramkę bezpośrednio na wykresie.",
    },
    gateRetryMixed: {
      first:
        "Przerwano po {attempts} próbach umieszczenia bramki. Odrzucono je z różnych powodów — współrzędne, które nie mogły zawierać żadnych zdarzeń, albo nazwa lub kanały niepasujące do tego panelu — więc żadnej nie utworzono.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Przerwano po {attempts} próbach umieszczenia bramki. Każdą odrzucono, bo jej granice model wpisał sam, zamiast zmierzyć je w tym pliku narzędziami bramkowania Morvantix, więc żadnej nie utworzono.",
      second: "Zapytaj ponownie, podając nazwę populacji, aby użyte zostały narzędzia pomiarowe, albo narysuj bramkę bezpośrednio na wykresie.",
    },
    repeatStop: {
      first: "Przerwano, bo {repeats} razy z rzędu zaproponowano bramki, które już czekały na twoje zatwierdzenie.",
      second: "Przejrzyj je poniżej, a potem poproś mnie o następną populację.",
    },
    missingMarker: {
      first:
        "Ten plik nie ma osobnego kanału {markers}, więc nie mogę wybramkować populacji określonej przez {markers}. Przerwano, zamiast użyć w jego miejsce innego kanału.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Ten plik nie ma osobnych kanałów {markers}, więc nie mogę wybramkować populacji przez nie określonych. Przerwano, zamiast użyć w ich miejsce innych kanałów.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Przerwano, bo ta rozmowa wypełniła okno kontekstu modelu lokalnego.",
      second: "Zacznij nową rozmowę, aby kontynuować, albo proś o mniej populacji naraz.",
    },
  },
  {
    own: {
      one: "{count} czynność zaproponowana po drodze pozostaje nienaruszona i nadal czeka na twoje zatwierdzenie.",
      few: "{count} czynności zaproponowane po drodze pozostają nienaruszone i nadal czekają na twoje zatwierdzenie.",
      many: "{count} czynności zaproponowanych po drodze pozostaje nienaruszonych i nadal czeka na twoje zatwierdzenie.",
      other: "{count} czynności zaproponowanej po drodze pozostaje nienaruszone i nadal czeka na twoje zatwierdzenie.",
    },
    earlier: {
      one: "{count} czynność zaproponowana wcześniej w tej rozmowie pozostaje nienaruszona i nadal czeka na twoje zatwierdzenie.",
      few: "{count} czynności zaproponowane wcześniej w tej rozmowie pozostają nienaruszone i nadal czekają na twoje zatwierdzenie.",
      many: "{count} czynności zaproponowanych wcześniej w tej rozmowie pozostaje nienaruszonych i nadal czeka na twoje zatwierdzenie.",
      other: "{count} czynności zaproponowanej wcześniej w tej rozmowie pozostaje nienaruszone i nadal czeka na twoje zatwierdzenie.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Tylko do odczytu: uczy na twoich danych; nie zmienia bramek" },
  header: {
    gatingModel: "Model bramko\u00ADwania",
    gatingModelRunning: "Model bramkowania… {seconds} s",
    runGatingModel: "Uruchom model bramkowania Morvantix",
    runGatingModelEta: "Uruchom model bramkowania Morvantix — {estimate} na CPU tego komputera",
    exportConversation: "Eksportuj rozmowę…",
    clearChat: "Wyczyść rozmowę",
    settings: "Ustawienia AI",
    close: "Zamknij",
  },
  estimate: { minutes: "ok. {count} min", aboutAMinute: "ok. minuty", estimated: "{estimate} (szacunkowo)" },
  gx4: {
    runningTitle: "Model bramkowania Morvantix — w toku",
    planRunningTitle: "Model bramkowania Morvantix — w toku dla tego zapytania",
    elapsed: "Upłynęło {seconds} s",
    elapsedEta: "Upłynęło {seconds} s · {estimate} na tym komputerze",
    elapsedOverran: "Upłynęło {seconds} s · Trwa dłużej, niż szacowano — wciąż pracuje",
    runsLocally: "Działa na CPU tego komputera — model bramkowania nie używa GPU. Bez klucza API, bez modelu językowego, nic nie jest wysyłane.",
    offer: "Mogę najpierw uruchomić na tym pliku {model} — zaproponuje pełną hierarchię i powie, gdzie nie jest w stanie pomóc.",
    modelName: "model bramkowania Morvantix",
    takes: "Zajmie {estimate} na CPU tego komputera — model bramkowania nie używa GPU. Nie potrzeba klucza API ani modelu językowego.",
    runIt: "Uruchom",
    notNow: "Nie teraz",
  },
  empty: {
    tutorTitle: "Tutor cytometrii przepływowej",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Poznawaj pojęcia cytometrii przepływowej na przykładach z twoich danych z pliku {file}.",
    copilotWithFile: "Analizuję {file}. Pytaj o swoje dane, strategie bramkowania lub rozwiązywanie problemów.",
    tutorNoFile: "Poproś mnie o wyjaśnienie dowolnego pojęcia z cytometrii przepływowej. Wytłumaczę je krok po kroku.",
    copilotNoFile: "Pytaj o cytometrię przepływową, uzyskaj pomoc w strategii bramkowania lub rozwiąż problemy z analizą.",
    configure: "Skonfiguruj dostawcę AI, aby zacząć",
    tryAsking: "Zapytaj na przykład:",
  },
  errors: {
    notConfigured: "Nie skonfigurowano dostawcy AI. Kliknij ikonę ustawień, aby skonfigurować dostawcę.",
    ollamaMissingUseBuiltin: "Ollama nie jest zainstalowana. Masz pobrany model {model} dla wbudowanego silnika — użyć go zamiast tego?",
    useBuiltinModel: "Użyj: {model}",
    ollamaMissingNoBuiltin:
      "Ollama nie jest zainstalowana. Pobierz ją ze strony {site}, zainstaluj i spróbuj ponownie — albo pobierz wbudowany model w Ustawieniach AI → Lokalny LLM (bez dodatkowego oprogramowania).",
    openLocalLlm: "Otwórz Ustawienia AI",
    builtinModelApplied: "Teraz używany jest {model} na wbudowanym silniku. Wyślij wiadomość ponownie.",
    runOnCpu: "Na razie uruchamiaj na CPU",
    cpuFallbackAccepted:
      "Model językowy będzie działał na CPU do zamknięcia aplikacji — wolniej, a GPU nie jest używany. Wyślij wiadomość ponownie. Aby używać GPU, napraw silnik w Ustawieniach AI.",
  },
  messages: {
    copy: "Kopiuj",
    assistantMark: "AI",
    thinking: "Myślę…",
    analyzing: "Analizuję…",
    loadingModel:
      "Wczytywanie modelu lokalnego — dotąd {seconds} s. Pierwsze uruchomienie po restarcie czyta cały model z dysku, co na wolnym dysku może potrwać kilka minut.",
  },
  input: {
    placeholder: "Zapytaj o swoje dane cytometryczne…",
    placeholderNoProvider: "Najpierw skonfiguruj dostawcę w ustawieniach",
    send: "Wyślij",
    context: "Kontekst: {file}",
    gateCount: { one: "{count} bramka", few: "{count} bramki", many: "{count} bramek", other: "{count} bramki" },
  },
  context: {
    title: "Kontekst eksperymentu",
    experimentType: "Rodzaj eksperymentu",
    sampleType: "Rodzaj próbki",
    species: "Gatunek",
    researchQuestion: "Pytanie badawcze",
    optional: "(opcjonalnie)",
    placeholder: "Co chcesz ustalić?",
    select: "-- Wybierz --",
    clearAll: "Wyczyść wszystko",
    experimentTypes: {
      immunophenotyping: "Immunofenotypowanie",
      cellCycle: "Cykl komórkowy",
      apoptosis: "Apoptoza",
      proliferation: "Proliferacja",
      ics: "Wewnątrzkomórkowe barwienie cytokin",
      receptorOccupancy: "Obsadzenie receptorów",
      rareEvent: "Wykrywanie rzadkich zdarzeń",
      other: "Inny",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Krew pełna",
      boneMarrow: "Szpik kostny",
      spleen: "Śledziona",
      lymphNode: "Węzeł chłonny",
      tumor: "Guz",
      cellLine: "Linia komórkowa",
      other: "Inny",
    },
    speciesOptions: { human: "Człowiek", mouse: "Mysz", rat: "Szczur", nhp: "Naczelny (nie człowiek)", other: "Inny" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Czym jest cytometria przepływowa i jak działa?",
      scatterVsFluorescence: "Wyjaśnij różnicę między rozproszeniem a fluorescencją",
      panelDesign: "Jak zaprojektować dobry panel przeciwciał?",
    },
    tutorNoGates: {
      walkThrough: "Przeprowadź mnie krok po kroku przez bramkowanie tych danych",
      parameters: "Jakie parametry są w moim pliku i co mierzą?",
      compensation: "Wyjaśnij, co kompensacja robi z moimi danymi",
    },
    tutorWithGates: {
      populations: "Opowiedz mi o wyodrębnionych przeze mnie populacjach",
      percentages: "Dlaczego odsetki w moich bramkach są właśnie takie?",
      improve: "Jak mogę ulepszyć swoją strategię bramkowania?",
    },
    copilotNoFile: {
      experimentTypes: "Jakie rodzaje eksperymentów cytometrycznych mogę analizować?",
      getStarted: "Jak zacząć pracę z Morvantix?",
      compensation: "Wyjaśnij kompensację w cytometrii przepływowej",
    },
    suggestStrategy: "Zaproponuj strategię bramkowania dla {file}",
    identifyPopulations: "Pomóż mi rozpoznać główne populacje komórek",
    transforms: "Jakich transformacji użyć dla moich kanałów fluorescencji?",
    summarize: "Podsumuj statystyki moich wybramkowanych populacji",
    expectedRanges: "Czy odsetki w moich bramkach mieszczą się w oczekiwanych zakresach?",
    omip: "Który panel OMIP pasuje do moich markerów?",
    showParameters: "Pokaż parametry dostępne w {file}",
  },
  toolCard: {
    refused: "odrzucone",
    notRun: "nie uruchomiono",
    failed: "nie powiodło się",
    args: "Argumenty:",
    result: "Wynik:",
    tools: {
      list_parameters: "Lista parametrów",
      get_sample_metadata: "Pobierz metadane",
      get_statistics: "Pobierz statystyki",
      create_gate: "Utwórz bramkę",
      evaluate_gate: "Oblicz bramkę",
      list_gates: "Lista bramek",
      set_plot_parameters: "Ustaw osie wykresu",
      set_transform: "Ustaw transformację",
      suggest_gating_strategy: "Zaproponuj strategię",
      analyze_distributions: "Analizuj rozkłady",
      name_populations: "Nazwij populacje",
      toggle_compensation: "Przełącz kompensację",
      delete_gate: "Usuń bramkę",
      rename_gate: "Zmień nazwę bramki",
      run_auto_gate: "Uruchom automatyczne bramkowanie",
      predict_populations: "Uruchom model bramkowania (GX-4)",
      apply_model_gates: "Zastosuj bramki modelu",
      propose_singlet_gate: "Oblicz bramkę singletów",
      propose_scatter_gate: "Oblicz bramkę rozproszenia",
      find_threshold: "Znajdź próg",
      run_statistical_test: "Wykonaj test statystyczny",
      get_compensation_matrix: "Pobierz macierz kompensacji",
      build_figure: "Zbuduj rycinę",
      export_figure: "Eksportuj rycinę",
    },
  },
  actions: {
    movedUnder:
      "Umieszczono „{gate}” pod „{parent}”, bramką kontroli jakości zaproponowaną po niej, aby hierarchia biegła: rozproszenie → singlety → linia komórkowa.",
    unmatchedNumbers:
      "Asystent napisał tu {numbers}, czego Morvantix nie zdołał dopasować do żadnej obliczonej przez siebie wartości. Liczby bierz z listy bramek i z tabeli statystyk.",
    figureExperimental:
      "Ryciny z modelu lokalnego są eksperymentalne: może on pominąć opcje, o które prosisz, np. słupki błędów lub typ wykresu. Sprawdź rycinę w Graph Builder, zanim jej użyjesz.",
    proposedSteps: "Proponowane kroki — zatwierdź lub pomiń każdy z nich:",
    applyAll: "Zastosuj wszystkie",
    apply: "Zastosuj",
    skip: "Pomiń",
    applied: "✓ zastosowano",
    failed: "niepowodzenie",
    skipped: "pominięto",
    dataDrivenBadge: "z danych — wstępna, sprawdź",
    lowConfidenceBadge: "niska pewność — sprawdź na wykresie",
    computedBadge: "obliczona z danych",
    setAxes: "Zmień osie wykresu na {x} względem {y}",
    setTransform: "Ustaw transformację osi {axis} na {transform}",
    enableCompensation: "Włącz kompensację",
    disableCompensation: "Wyłącz kompensację",
    toggleCompensation: "Przełącz kompensację",
    deleteGate: "Usuń bramkę: {id}",
    renameGate: "Zmień nazwę bramki na: {name}",
    unknown: "Nieznana czynność",
    unnamed: "bez nazwy",
    gateTypes: {
      quadrant: "kwadrant",
      boolean: "logiczna",
      rectangle: "prostokąt",
      polygon: "wielokąt",
      ellipse: "elipsa",
      range: "zakres",
      gate: "bramka",
    },
    createGate: "Utwórz bramkę „{name}” (typ: {type})",
    createGateUnder: "Utwórz bramkę „{name}” pod {parent} (typ: {type})",
    polygonVertices: {
      one: "{x} względem {y}, {count} wierzchołek",
      few: "{x} względem {y}, {count} wierzchołki",
      many: "{x} względem {y}, {count} wierzchołków",
      other: "{x} względem {y}, {count} wierzchołka",
    },
    applyParentFirst: "Najpierw zastosuj jej bramkę nadrzędną „{parent}”.",
    destructiveDelete:
      "Destrukcyjne: usuwa bramkę, której nie utworzył Copilot w tej rozmowie ({origin}). Jeśli naprawdę tego chcesz, zastosuj ten krok osobno; „{applyAll}” go pomija.",
    superseded: "Zastąpiony późniejszym krokiem, który proponuje tę samą bramkę — „{applyAll}” pomija ten krok.",
    parentNotApplied:
      "Nie utworzono: bramka nadrzędna „{parent}” nie została zastosowana lub już nie istnieje. Bramka nigdy nie trafia w inne miejsce niż pod swoją bramkę nadrzędną.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Nie utworzono: propozycja nie podaje {fields} dla tej bramki (typ: {type}), a Morvantix ich nie zgaduje. Poproś Copilota o ponowne zmierzenie bramki.",
    unknownGateType: "Nie utworzono: „{type}” nie jest rodzajem bramki, który Morvantix potrafi utworzyć.",
    unknownAction: "Nie wykonano: „{type}” nie jest krokiem znanym Morvantix.",
    missingStepFields: "Nie wykonano: w kroku brakuje {fields}, więc nic nie zostało zmienione.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Przecięta przez Morvantix na podstawie danych tego pliku ({method}, pewność {confidence}), zmierzona w {parent}. Wstępna – sprawdź ją na wykresie lub względem kontroli.",
    dataDrivenWholeFile: "całym pliku",
    dataDrivenMethodValley: "dolina gęstości",
    dataDrivenMethodMixture: "mieszanina dwóch populacji",
    dataDrivenMethodLowerTail: "poniżej pojedynczego piku",
    dataDrivenMethodUpperTail: "powyżej pojedynczego piku",
    dataDrivenMethodQuadrants: "kwadranty",
    dataDrivenConfidenceHigh: "wysoka",
    dataDrivenConfidenceModerate: "umiarkowana",
    dataDrivenConfidenceLow: "niska",
  },
  refused: {
    rebuiltSingle:
      "Aplikacja odrzuciła pierwsze współrzędne zaproponowane dla „{name}”, więc krok poniżej zbudowano później. Sprawdź współrzędne podane w tym kroku, a nie w podsumowaniu powyżej.",
    rebuiltMultiple: {
      one: "Aplikacja odrzuciła pierwsze współrzędne zaproponowane dla {count} bramki ({names}), więc jej krok poniżej zbudowano później. Sprawdź współrzędne podane w tym kroku, a nie w podsumowaniu powyżej.",
      few: "Aplikacja odrzuciła pierwsze współrzędne zaproponowane dla {count} bramek ({names}), więc ich kroki poniżej zbudowano później. Sprawdź współrzędne podane w każdym kroku, a nie w podsumowaniu powyżej.",
      many: "Aplikacja odrzuciła pierwsze współrzędne zaproponowane dla {count} bramek ({names}), więc ich kroki poniżej zbudowano później. Sprawdź współrzędne podane w każdym kroku, a nie w podsumowaniu powyżej.",
      other:
        "Aplikacja odrzuciła pierwsze współrzędne zaproponowane dla {count} bramki ({names}), więc ich kroki poniżej zbudowano później. Sprawdź współrzędne podane w każdym kroku, a nie w podsumowaniu powyżej.",
    },
    droppedSingle: "Kontrole aplikacji odrzuciły „{name}”, więc ta bramka nie jest proponowana. Kroki analizy poniżej wyjaśniają dlaczego.",
    droppedMultiple: "Kontrole aplikacji odrzuciły bramki ({count}), więc nie są proponowane ({names}). Kroki analizy poniżej wyjaśniają dlaczego.",
    unnamed: "bramka",
  },
  export: {
    title: "Eksportuj rozmowę",
    intro: "Plik .zip będzie zawierał:",
    jsonDesc:
      "Każdą wiadomość, każde wywołanie narzędzia z argumentami i wynikiem, proponowane kroki i decyzje co do nich, dostawcę i model, czasy oraz zużycie tokenów.",
    transcriptDesc: "Tę samą rozmowę w postaci czytelnej dla człowieka.",
    figuresDesc: {
      one: "{count} rycinę zbudowaną przez Copilota w tej rozmowie.",
      few: "{count} ryciny zbudowane przez Copilota w tej rozmowie.",
      many: "{count} rycin zbudowanych przez Copilota w tej rozmowie.",
      other: "{count} ryciny zbudowanej przez Copilota w tej rozmowie.",
    },
    never: "Nigdy nie zawiera: danych zdarzeń, kluczy API ani innych poświadczeń.",
    redact: "Zastąp nazwy plików i ścieżki folderów symbolami zastępczymi",
    redactHint: "Takimi jak {file} i {folder}, jednakowymi w całym eksporcie.",
    local: "Nic nie jest wysyłane. To ty wybierasz, gdzie to zapisać i komu wysłać.",
    save: "Zapisz…",
    saved: "Zapisano rozmowę jako {file}.",
    what: "Eksport rozmowy",
    fileType: "Archiwum ZIP",
  },
  backend,
};

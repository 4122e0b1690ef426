// Stałe komunikaty błędów rdzenia, pod kluczami reguł, które je rozpoznają.
export default {
  fcs: {
    openFailed: "Nie udało się otworzyć pliku FCS: {reason}",
    io: "Błąd wejścia/wyjścia: {detail}",
    parse: "Błąd odczytu pliku FCS: {detail}",
    unsupportedVersion: "Nieobsługiwana wersja FCS: {version}",
    unsupportedDataType: "Nieobsługiwany typ danych: {type}",
    missingKeyword: "Brak wymaganego słowa kluczowego: {keyword}",
    invalidKeyword: "Nieprawidłowa wartość słowa kluczowego {keyword}: {value}",
    singularMatrix: "Macierz jest osobliwa i nie można jej odwrócić",
    dimensionMismatch: "Niezgodność wymiarów: oczekiwano {expected}, otrzymano {actual}",
  },
  file: {
    couldNotRead: "Nie udało się odczytać {path}: {detail}",
    couldNotWrite: "Nie udało się zapisać {path}: {detail}",
    outputNotAbsolute: "Ścieżka wyjściowa musi być bezwzględna: {path}",
    parentMissing: "Katalog nadrzędny nie istnieje: {path}",
    createFailed: "Nie udało się utworzyć pliku: {detail}",
    writeFailed: "Zapis nie powiódł się: {detail}",
    writeCsvFailed: "Nie udało się zapisać pliku CSV: {detail}",
    writePdfFailed: "Nie udało się zapisać pliku PDF: {detail}",
    generatePdfFailed: "Nie udało się wygenerować pliku PDF: {detail}",
    templateExtension: "Szablony bramek mają rozszerzenie .{ext}: {path}",
    templateTooLarge: "{path} jest za duży, aby mógł być szablonem bramek.",
  },
  workspace: {
    loadFailed: "Nie udało się wczytać obszaru roboczego: {detail}",
    writeTempFailed: "Nie udało się zapisać tymczasowego pliku obszaru roboczego: {detail}",
    finalizeFailed: "Nie udało się dokończyć zapisu obszaru roboczego: {detail}",
  },
  compensation: {
    readFailed: "Nie udało się odczytać pliku kompensacji: {detail}",
    empty: "Pusty plik kompensacji",
    noChannels: "W nagłówku pliku kompensacji nie znaleziono kanałów",
    rowCount: "Oczekiwano {expected} wierszy danych dla {channels} kanałów, otrzymano {actual}",
    invalidNumber: "Nieprawidłowa liczba „{value}” w wierszu {row}, kolumnie {col}",
    writeFailed: "Nie udało się zapisać pliku kompensacji: {detail}",
    finalizeFailed: "Nie udało się dokończyć zapisu kompensacji: {detail}",
    channelMissing: "Nie znaleziono kanału „{channel}” w pliku FCS",
    invalidSpillover: "Nieprawidłowa macierz spillover: oczekiwano {expected} wartości dla {channels} kanałów",
    matrixFailed: "Nie udało się utworzyć macierzy kompensacji: {reason}",
    applyFailed: "Nie udało się zastosować kompensacji: {reason}",
    autoFailed: "Automatyczna kompensacja nie powiodła się: {reason}",
    noSingleStain: "Nie podano kontroli pojedynczo barwionych",
    noDetectors: "Nie podano kanałów detektorów",
    noFmo: "Nie podano kontroli FMO",
    fmoFailed: "Obliczenie progów FMO nie powiodło się: {reason}",
  },
  stats: {
    computeFailed: "Nie udało się obliczyć statystyk: {reason}",
    needTwoGroups: "Do porównania potrzebne są co najmniej 2 grupy",
    groupEmpty: "Grupa „{group}” nie ma zdarzeń",
    tTestTwoGroups: "Test t wymaga dokładnie 2 grup",
    mannWhitneyTwoGroups: "Test U Manna-Whitneya wymaga dokładnie 2 grup",
    curveTooFewPoints: "Do dopasowania krzywej potrzebne są co najmniej 4 punkty danych",
    curveLengthMismatch: "Stężenia i odpowiedzi muszą mieć tę samą długość",
    pairedTwoGroups: "Test dla par porównuje dokładnie 2 grupy",
    pairedLengthMismatch:
      "Test dla par wymaga tylu samo wartości w obu grupach: „{first}” ma {firstCount}, „{second}” ma {secondCount}",
    pairedTooFewPairs: "Test dla par wymaga co najmniej {needed} pełnych par; znaleziono {complete}",
    pairedConstant:
      "Każda para różni się o tyle samo, więc test t dla par jest nieokreślony (różnice nie mają rozrzutu)",
    pairedAllZero: "Każda para ma różnicę zero, więc test Wilcoxona nie ma czego rangować",
  },
  labels: {
    notLoadedColour:
      "Zestaw etykiet „{set}” nie jest wczytany, więc nie można według niego pokolorować tych punktów. Zaimportuj ponownie etykiety dla tego pliku.",
    notLoadedEvaluate:
      "Zestaw etykiet „{set}” nie jest wczytany, więc nie można obliczyć populacji, którą definiuje. Zaimportuj ponownie etykiety dla tego pliku.",
    otherFile:
      "Zestaw etykiet „{set}” ({source}) utworzono dla {file}, a nie dla tego pliku. Etykiety są przypisywane według indeksu zdarzenia, więc zastosowane tutaj liczyłyby niewłaściwe komórki. Zaimportuj ponownie etykiety dla tego pliku.",
    eventMismatch:
      "te etykiety opisują {labels} zdarzeń, a ten plik ma {events} – obliczono je dla innego pliku, więc nie można ich tu policzyć",
  },
  embedding: {
    gateOnEmbedding:
      "Bramkowanie na {axes} nie jest jeszcze dostępne. Są one obliczane z podpróbki tego pliku, więc narysowana tam bramka podawałaby odsetek całego pliku i wskazywałaby znacznie mniej, niż widać. Używaj osadzenia do eksploracji, a bramkuj na mierzonych parametrach.",
    badParameter:
      "Parametru {index} nie można użyć do osadzenia: jest poza zakresem albo sam jest obliczoną kolumną. Osadzaj na mierzonych kanałach.",
    failed: "Osadzenie nie powiodło się: {reason}",
  },
};

// El ciclo de actualización: estado de la descarga, cuadros de actualización y ajustes.
export default {
  downloading: {
    title: "Descargando {version}",
    progressUnknown: "Descargando…; puede seguir trabajando.",
    progress: "{percent} %; puede seguir trabajando.",
  },
  upToDate: { title: "Tiene la versión más reciente", body: "No hay ninguna versión más reciente disponible." },
  failed: {
    check: "No se pudo comprobar si hay actualizaciones",
    download: "No se pudo descargar la actualización",
    install: "No se pudo instalar la actualización",
    noSourceHint:
      "Esta compilación no tiene configurado ningún origen de actualizaciones, así que no puede buscarlas. Las versiones nuevas se obtienen de donde se instaló esta.",
    serverHint: "Se llegó al servidor de actualizaciones, pero su respuesta no se pudo usar. Vuelva a intentarlo más tarde.",
    offlineHint: "Es lo esperable en un equipo sin acceso a Internet.",
    installHint: "No se ha cambiado nada. Puede volver a intentarlo desde Buscar actualizaciones.",
  },
  installing: { title: "Instalando {version}", body: "Morvantix FCS se cerrará y se reiniciará cuando termine el instalador." },
  ready: {
    title: "La versión {version} está lista para instalarse",
    body: "Se ha descargado y verificado; aún no se ha instalado nada. Al instalarla, Morvantix FCS se cierra y se reinicia; antes se le pedirá que guarde el trabajo pendiente.",
  },
  available: {
    title: "Está disponible la versión {version}",
    body: "La actualización está firmada por Morvantix y se verifica antes de instalarse. Se descarga en segundo plano; usted decide cuándo instalarla.",
  },
  actions: { close: "Cerrar", later: "Más tarde", installAndRestart: "Instalar y reiniciar", notNow: "Ahora no", download: "Descargar" },
  settings: {
    title: "Actualizaciones",
    autoCheck: "Buscar actualizaciones automáticamente al iniciar",
    note: "Las actualizaciones nunca se instalan sin preguntar ni se aplican sin un reinicio que usted elija.",
    checkNow: "Buscar actualizaciones",
    checking: "Comprobando…",
  },
};

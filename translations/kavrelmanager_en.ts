<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>ConsoleDialog</name>
    <message>
        <source>una FIFO</source>
        <translation>a FIFO</translation>
    </message>
    <message>
        <source>un dispositivo</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>una cartella</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>un socket</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>un file speciale</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>non è un file normale ma %1</source>
        <translation>it is not a regular file but %1</translation>
    </message>
    <message>
        <source>lettura non permessa</source>
        <translation>reading is not permitted</translation>
    </message>
    <message>
        <source>errore di lettura (%1)</source>
        <translation>read error (%1)</translation>
    </message>
    <message>
        <source>%1 Kavrel oltre il massimo di %2</source>
        <translation>%1 Kavrel beyond the maximum of %2</translation>
    </message>
    <message>
        <source>1 Kavrel incompleto</source>
        <translation>1 incomplete Kavrel</translation>
    </message>
    <message>
        <source>%1 Kavrel incompleti</source>
        <translation>%1 incomplete Kavrel</translation>
    </message>
    <message>
        <source>1 riga più lunga di %2 caratteri</source>
        <translation>1 line longer than %2 characters</translation>
    </message>
    <message>
        <source>%1 righe più lunghe di %2 caratteri</source>
        <translation>%1 lines longer than %2 characters</translation>
    </message>
    <message>
        <source>1 riga oltre le %2 di un Kavrel</source>
        <translation>1 line beyond the %2 of a Kavrel</translation>
    </message>
    <message>
        <source>%1 righe oltre le %2 di un Kavrel</source>
        <translation>%1 lines beyond the %2 of a Kavrel</translation>
    </message>
    <message>
        <source>1 riga vuota fuori posto</source>
        <translation>1 misplaced empty line</translation>
    </message>
    <message>
        <source>%1 righe vuote fuori posto</source>
        <translation>%1 misplaced empty lines</translation>
    </message>
    <message>
        <source>testo incompleto alla fine del file</source>
        <translation>unfinished text at the end of the file</translation>
    </message>
    <message>
        <source>il resto del file oltre i %1 byte</source>
        <translation>the rest of the file beyond %1 bytes</translation>
    </message>
    <message>
        <source>Impossibile caricare i Kavrel da file

%1: %2.</source>
        <translation>Cannot load the Kavrel from file

%1: %2.</translation>
    </message>
    <message>
        <source>Impossibile caricare tutti i Kavrel da file

%1 è stato letto solo in parte.
Non sono stati letti:
- %2</source>
        <translation>Cannot load all the Kavrel from file

%1 was read only in part.
Not read:
- %2</translation>
    </message>
    <message>
        <source>

Al primo salvataggio il file originale sarà conservato come %1</source>
        <translation>

At the first save the original file will be kept as %1</translation>
    </message>
    <message>
        <source>

Le modifiche all&apos;elenco non potranno essere salvate</source>
        <translation>

Changes to the list cannot be saved</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Kavrel Manager - %1</source>
        <translation>Kavrel Manager - %1</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Il Kavrel non risponde!</source>
        <translation>The Kavrel does not answer!</translation>
    </message>
    <message>
        <source>Impossibile impostare l&apos;usicta di Kavrel</source>
        <translation>Cannot set the Kavrel output</translation>
    </message>
    <message>
        <source>INPUT %1</source>
        <translation>INPUT %1</translation>
    </message>
    <message>
        <source>OUTPUT %1</source>
        <translation>OUTPUT %1</translation>
    </message>
    <message>
        <source>Scegliere un Kavrel</source>
        <translation>Choose a Kavrel</translation>
    </message>
    <message>
        <source>Aggiungi un nuovo dispositivo Kavrel</source>
        <translation>Add a new Kavrel device</translation>
    </message>
    <message>
        <source>Rimuovi un dispositivo Kavrel</source>
        <translation>Remove a Kavrel device</translation>
    </message>
    <message>
        <source>Cambia le impostazioni per il Kavrel selezionato</source>
        <translation>Change the settings of the selected Kavrel</translation>
    </message>
    <message>
        <source>About Kavrel Manager</source>
        <translation>About Kavrel Manager</translation>
    </message>
    <message>
        <source>Avvia/interrompi il controllo dello stato degli ingressi</source>
        <translation>Start/stop watching the state of the inputs</translation>
    </message>
    <message>
        <source>Imposta lo stato dell&apos; uscita %1</source>
        <translation>Set the state of output %1</translation>
    </message>
    <message>
        <source>- Nessun Kavrel -</source>
        <translation>- No Kavrel -</translation>
    </message>
    <message>
        <source>Avvia/interrompi</source>
        <translation>Start/stop</translation>
    </message>
    <message>
        <source>Aggiungi</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Rimuovi</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Modifica</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Kavrel</source>
        <translation>Kavrel</translation>
    </message>
    <message>
        <source>Modulo Kavrel</source>
        <translation>Kavrel module</translation>
    </message>
</context>
<context>
    <name>ModuleEditorDialog</name>
    <message>
        <source>Impossibile salvare il file dei Kavrel</source>
        <translation>Cannot save the Kavrel file</translation>
    </message>
    <message>
        <source>Impossibile caricare i Kavrel da file</source>
        <translation>Cannot load the Kavrel from file</translation>
    </message>
    <message>
        <source>Digitare il valore della porta TCP</source>
        <translation>Type the TCP port number</translation>
    </message>
    <message>
        <source>Numero di porta TCP non valido</source>
        <translation>Invalid TCP port number</translation>
    </message>
    <message>
        <source>Digitare un nome per il dispositivo</source>
        <translation>Type a name for the device</translation>
    </message>
    <message>
        <source>Digitare un nome per l&apos;ingresso %1</source>
        <translation>Type a name for input %1</translation>
    </message>
    <message>
        <source>Digitare un nome per l&apos;uscita %1</source>
        <translation>Type a name for output %1</translation>
    </message>
    <message>
        <source>Inserire l&apos;indirizzo IP del Kavrel</source>
        <translation>Enter the Kavrel&apos;s IP address</translation>
    </message>
    <message>
        <source>Scegliere un valore per la frequenza delle richieste</source>
        <translation>Choose a value for the request period</translation>
    </message>
    <message>
        <source>Errore nella modifica dei dati del Kavrel</source>
        <translation>Error while changing the Kavrel&apos;s data</translation>
    </message>
    <message>
        <source>Impossibile aggiungere il Kavrel; al massimo %1 dispositivi</source>
        <translation>Cannot add the Kavrel; at most %1 devices</translation>
    </message>
    <message>
        <source>Cambiare nome al dispositvo; Kavrel già presente</source>
        <translation>Rename the device; this Kavrel already exists</translation>
    </message>
</context>
<context>
    <name>ModuleRemovalDialog</name>
    <message>
        <source>Scegliere un Kavrel</source>
        <translation>Choose a Kavrel</translation>
    </message>
    <message>
        <source>Impossibile salvare il file dei Kavrel</source>
        <translation>Cannot save the Kavrel file</translation>
    </message>
    <message>
        <source>Impossibile caricare i Kavrel da file</source>
        <translation>Cannot load the Kavrel from file</translation>
    </message>
    <message>
        <source>- Scegliere un Kavrel -</source>
        <translation>- Choose a Kavrel -</translation>
    </message>
    <message>
        <source>Kavrel</source>
        <translation>Kavrel</translation>
    </message>
</context>
<context>
    <name>kavrel::ManagerLook</name>
    <message>
        <source>Conferma</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kavrel::res</name>
    <message>
        <source>Kavrel Manager</source>
        <translation>Kavrel Manager</translation>
    </message>
    <message>
        <source>INPUT 1</source>
        <translation>INPUT 1</translation>
    </message>
    <message>
        <source>INPUT 2</source>
        <translation>INPUT 2</translation>
    </message>
    <message>
        <source>INPUT 3</source>
        <translation>INPUT 3</translation>
    </message>
    <message>
        <source>INPUT 4</source>
        <translation>INPUT 4</translation>
    </message>
    <message>
        <source>INPUT 5</source>
        <translation>INPUT 5</translation>
    </message>
    <message>
        <source>OUTPUT 1</source>
        <translation>OUTPUT 1</translation>
    </message>
    <message>
        <source>OUTPUT 2</source>
        <translation>OUTPUT 2</translation>
    </message>
    <message>
        <source>OUTPUT 3</source>
        <translation>OUTPUT 3</translation>
    </message>
    <message>
        <source>OUTPUT 4</source>
        <translation>OUTPUT 4</translation>
    </message>
    <message>
        <source>OUTPUT 5</source>
        <translation>OUTPUT 5</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>New Kavrel</source>
        <translation>New Kavrel</translation>
    </message>
    <message>
        <source>Nome Ingressi</source>
        <translation>Input Names</translation>
    </message>
    <message>
        <source>Nome Kavrel</source>
        <translation>Kavrel Name</translation>
    </message>
    <message>
        <source>Nome Uscite</source>
        <translation>Output Names</translation>
    </message>
    <message>
        <source>Parametri di Rete</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>Indirizzo IP</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>Porta TCP</source>
        <translation>TCP Port</translation>
    </message>
    <message>
        <source>Frequenza Richieste (MSec)</source>
        <translation>Request Period (ms)</translation>
    </message>
    <message>
        <source>Delete Kavrel</source>
        <translation>Delete Kavrel</translation>
    </message>
    <message>
        <source>Kavrel Manager.</source>
        <translation>Kavrel Manager.</translation>
    </message>
    <message>
        <source>Ver. 1.0</source>
        <translation>Ver. 1.0</translation>
    </message>
</context>
<context>
    <name>ui::IpAddressEdit</name>
    <message>
        <source>%1 non è un valore valido. Inserire un numero compreso tra 0 e 255.</source>
        <translation>%1 is not a valid value. Enter a number from 0 to 255.</translation>
    </message>
</context>
<context>
    <name>ui::MessageBoxes</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sì</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Attenzione</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Errore</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>ui::WizardSheet</name>
    <message>
        <source>&lt; &amp;Indietro</source>
        <translation>&lt; &amp;Back</translation>
    </message>
    <message>
        <source>&amp;Avanti &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <source>&amp;Fine</source>
        <translation>&amp;Finish</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>

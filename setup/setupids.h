/* Dialog templates and control ids of the setup library (tdbstp32).
   Included by setup.rc and by C++ code, so it holds only #defines. */
#ifndef TIDBELL_SETUPIDS_H
#define TIDBELL_SETUPIDS_H

/* SETUP_MAIN */
#define IDC_SETUP_HELP        145
#define IDC_SETUP_TABS        120

/* SETUP_MSGSRC */
#define IDC_SRC_GROUP         121
#define IDC_SRC_FIRST         140 /* 140..148 in MessageSource order */
#define IDC_SRC_LAST          148
#define IDC_SRC_UNREAD        150
#define IDC_SRC_FILTERS       151

/* SETUP_MAILBOX (several controls share one position) */
#define IDC_MB_POLL_LABELS    100
#define IDC_MB_LOGIN_LABEL    101
#define IDC_MB_LOGIN          102
#define IDC_MB_POLL           103
#define IDC_MB_STAY           104
#define IDC_MB_MAILFILE_LABEL 105
#define IDC_MB_SERVER_LABEL   106
#define IDC_MB_MAILFILE       107
#define IDC_MB_BROWSE         108
#define IDC_MB_PASSWORD_LABEL 109
#define IDC_MB_PASSWORD       110
#define IDC_MB_PROMPT         111
#define IDC_MB_HOST_LABEL     112
#define IDC_MB_POSTOFFICE_LABEL 113
#define IDC_MB_HOST           114
#define IDC_MB_IMAPBOX_LABEL  115
#define IDC_MB_IMAPBOX        116
#define IDC_MB_PROFILE_LABEL  117
#define IDC_MB_PROFILE        118
#define IDC_MB_SERVERS_LABEL  119
#define IDC_MB_SERVERS        120
#define IDC_MB_NOTES_ERRORS   130
#define IDC_MB_NOTES_3X       131
#define IDC_MB_FOLDER_LABEL   132
#define IDC_MB_FOLDER         133
#define IDC_MB_NOTES_SETTINGS 134
#define IDC_MB_IDFILE_LABEL   135
#define IDC_MB_IDFILE         136
#define IDC_MB_IDFILE_BROWSE  137
#define IDC_MB_USER           138
#define IDC_MB_USER_LABEL     139
#define IDC_MB_NSERVER_LABEL  140
#define IDC_MB_NSERVER        141
#define IDC_MB_DATABASE_LABEL 142
#define IDC_MB_DATABASE       143
#define IDC_MB_DATABASE_BROWSE 144
/* POP3 / IMAP4: the sign-in choice; with OAuth 2.0 the provider row takes
   the password row's place and "Sign in..." stands beside the login */
#define IDC_MB_AUTH_LABEL     160
#define IDC_MB_AUTH           161
#define IDC_MB_PROVIDER_LABEL 162
#define IDC_MB_PROVIDER       163
#define IDC_MB_CLIENT         164
#define IDC_MB_SIGNIN         165
#define IDC_MB_SIGNED_IN      166

/* SETUP_OAUTH: the OAuth 2.0 client, opened from the Mailbox page */
#define IDC_OA_ID             170
#define IDC_OA_SECRET         171
#define IDC_OA_AUTHORIZE_LABEL 172
#define IDC_OA_AUTHORIZE      173
#define IDC_OA_TOKEN_LABEL    174
#define IDC_OA_TOKEN          175
#define IDC_OA_SCOPE_LABEL    176
#define IDC_OA_SCOPE          177

/* SETUP_WINDOW */
#define IDC_WIN_CAPTION       110
#define IDC_WIN_TOTOP         111 /* 111..114 in WindowAction order */
#define IDC_WIN_RESTORE       112
#define IDC_WIN_MAXIMIZE      113
#define IDC_WIN_NOACTION      114
#define IDC_WIN_STAYONTOP     115
#define IDC_WIN_SAVEPOS       116
#define IDC_WIN_HIDE          117
#define IDC_WIN_BLINK         118
#define IDC_WIN_CLEARMIN      119
#define IDC_WIN_AUTOMIN       120
#define IDC_WIN_AUTOMIN_TIME  121
#define IDC_WIN_AUTOMIN_LABEL 122
#define IDC_WIN_SHOWHEADERS   123
#define IDC_WIN_REVERSE       124
#define IDC_WIN_EXITMENU      125
#define IDC_WIN_NOTIFY        126

/* SETUP_READER */
#define IDC_RD_FILE           110
#define IDC_RD_BROWSE         111
/* Validated before the reader's file, because the reader is looked up from this directory. */
#define IDC_RD_STARTIN        112
#define IDC_RD_LAUNCH         113
#define IDC_RD_LAUNCHMAIL     114
#define IDC_RD_MINIMIZE       115
#define IDC_RD_SUSPEND        116
#define IDC_RD_DETECT         117

/* SETUP_FILTER */
#define IDC_FL_STRING_LABEL   110
#define IDC_FL_LIST           111
#define IDC_FL_ADD            112
#define IDC_FL_DELETE         113
#define IDC_FL_ACTION_LABEL   114
#define IDC_FL_IGNORE         115 /* 115, 116: action 0, 1 */
#define IDC_FL_DELETEACT      116
#define IDC_FL_MATCH_LABEL    117
/* The match kind is the id minus 118, so IDC_FL_EITHER gives 2. The WAVBase page uses the same
   kinds from 125, so the two offsets can't be swapped. */
#define IDC_FL_FROM           118 /* 118..120: match kind 0..2 */
#define IDC_FL_SUBJECT        119
#define IDC_FL_EITHER         120
#define IDC_FL_NEW_LABEL      121
#define IDC_FL_NEW            122
#define IDC_FL_DONE           123
#define IDC_FL_GROUP          124
#define IDC_FL_CONFIRM        125
#define IDC_FL_LOG            126
#define IDC_FL_LOGFILE        127
#define IDC_FL_LOG_BROWSE     128

/* SETUP_COLOR */
#define IDC_CL_AREAS          111
#define IDC_CL_DEFAULTS       112
#define IDC_CL_DESKTOP        113
#define IDC_CL_TEXTBOX        114
#define IDC_CL_NOMAILBOX      115
#define IDC_CL_NEWMAILBOX     116
/* The id minus 200 matches the component number of colourComponent: 201 gives 1, the byte at bit
   8. */
#define IDC_CL_RED            200 /* 200..202: red, green, blue */
#define IDC_CL_GREEN          201
#define IDC_CL_BLUE           202

/* SETUP_SOUND */
#define IDC_SD_FILE_LABEL     110
#define IDC_SD_FILE           111
#define IDC_SD_BROWSE         112
#define IDC_SD_TEST           113
/* Option 2, button 116, is the one for which the WAVBase tab is kept when the dialog opens. */
#define IDC_SD_BEEP           114 /* 114..117: SoundOption 0..3 */
#define IDC_SD_CUSTOM         115
#define IDC_SD_WAVBASE        116
#define IDC_SD_NOSOUND        117
#define IDC_SD_ALARM_GROUP    120
#define IDC_SD_ALARM          121
#define IDC_SD_INTERVAL_LABEL 122
#define IDC_SD_INTERVAL       123
#define IDC_SD_SECONDS        124

/* SETUP_WAVBASE */
#define IDC_WB_DEFAULT_LABEL  110
/* May stay empty: validation checks this file just when the field holds a path and SoundOption is
   2. */
#define IDC_WB_DEFAULT        111
#define IDC_WB_DEFAULT_BROWSE 112
#define IDC_WB_DEFAULT_TEST   113
#define IDC_WB_ONCE           114
#define IDC_WB_GROUP          115
#define IDC_WB_STRING_LABEL   116
#define IDC_WB_LIST           117
#define IDC_WB_ADD            118
#define IDC_WB_DELETE         119
#define IDC_WB_SOUND_LABEL    120
/* Reported when the selected association's sound can't be committed. */
#define IDC_WB_SOUND          121
#define IDC_WB_SOUND_BROWSE   122
#define IDC_WB_SOUND_TEST     123
#define IDC_WB_MATCH_LABEL    124
#define IDC_WB_FROM           125 /* 125..127: match kind 0..2 */
#define IDC_WB_SUBJECT        126
#define IDC_WB_EITHER         127
#define IDC_WB_NEW_LABEL      128
#define IDC_WB_NEW            129
#define IDC_WB_DONE           130

/* SETUP_NETWORK */
#define IDC_NET_WINSOCK       110
#define IDC_NET_CONNECT       111
#define IDC_NET_INACTIVITY    112
#define IDC_NET_POP3          113
#define IDC_NET_IMAP4         114
#define IDC_NET_DEFAULTS      115
#define IDC_NET_ERRORS        116
#define IDC_NET_RESTART       117
/* A run of its own, apart from the port fields above it. */
#define IDC_NET_POP3_SECURITY  118 /* None, STARTTLS, TLS */
#define IDC_NET_IMAP4_SECURITY 119
#define IDC_NET_CONN_LABEL    130
#define IDC_NET_CONNECTION    131
#define IDC_NET_DIAL          132
#define IDC_NET_HANGUP        133

/* SETUP_NOTESDB */
#define IDC_NDB_UPDIR         110
#define IDC_NDB_LIST          111
#define IDC_NDB_FILENAME      112

#endif
